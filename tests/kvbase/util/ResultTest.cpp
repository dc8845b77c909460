/*
 * Checks a result type that holds either a value or an error, and that throws when the wrong one
 * is asked for. Most tests build a result, ask ok() which kind it is and then take the matching
 * side. A shared helper supplies a file error with a filled-in message, so that copies can be
 * recognised by their text. The last test puts a second kind of error through the same type by way
 * of a variant.
 */
#include "kvbase/util/Result.h"
#include "kvbase/util/ErrorVariant.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The first arg() fills %1 with 100 and the second fills %2 with 37, so the order of the calls
// decides the text.
Util::FileError shortRead() {
    return Util::FileError(3, "Attempt to read %1 bytes, only read %2 bytes", String("/a/take.wav"), EIO)
        .arg(100u)
        .arg(37u);
}

// The class passes itself to its base as a template argument, and the code is set by the caller
// while domain and text are fixed.
class ArgsError : public Util::BasicError<ArgsError> {
public:
    explicit ArgsError(int code)
        : Util::BasicError<ArgsError>(String("Args"), code, "argument %1 is missing") {}
};

TEST(Result, SuccessHoldsTheValue) {
    Util::Result<bool> created(true);
    ASSERT_TRUE(created.ok());
    EXPECT_TRUE(created.value());

    const Util::Result<std::vector<std::uint8_t>> bytes(std::vector<std::uint8_t>{1, 2, 3});
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(bytes.value(), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(Result, EmptyResultIsASuccessWhoseValueCanBeTaken) {
    const Util::Result<> done;
    ASSERT_TRUE(done.ok());
    EXPECT_NO_THROW(done.value());
}

TEST(Result, FailureHoldsACopyOfTheError) {
    const Util::Result<std::vector<std::uint8_t>> failed(shortRead());
    ASSERT_FALSE(failed.ok());
    const Util::FileError error = failed.error();
    EXPECT_EQ(error.code(), 3);
    EXPECT_EQ(error.message().toStdString(), "Attempt to read 100 bytes, only read 37 bytes");
    EXPECT_EQ(error.path().toStdString(), "/a/take.wav");
    EXPECT_EQ(error.systemCode(), checked_value<int>(EIO));
}

TEST(Result, TakingTheValueOfAFailureThrowsTheLogicErrorWithTheError) {
    const Util::Result<bool> failed(Util::FileError(4, "_wmkdir() failed", String("/x/y"), EACCES));
    try {
        (void)failed.value();
        // Reached only if value() does not throw, as the exception leaves the block before it.
        FAIL() << "value() of a failed result must throw";
    } catch (const Util::BadResultAccess<Util::FileError>& e) {
        EXPECT_STREQ(e.what(), "Found an error instead of the expected value.");
        EXPECT_EQ(e.error().message().toStdString(), "_wmkdir() failed");
        EXPECT_EQ(e.error().path().toStdString(), "/x/y");
    }

    const Util::Result<> failedEmpty(shortRead());
    EXPECT_THROW(failedEmpty.value(), Util::BadResultAccessBase);
    EXPECT_THROW(failedEmpty.value(), std::logic_error);
    Util::Result<bool> failedMutable(shortRead());
    EXPECT_THROW(std::move(failedMutable).value(), Util::BadResultAccessBase);
}

TEST(Result, AskingASuccessForItsErrorThrowsInsteadOfReadingGarbage) {
    // The stored value is false on purpose: a success is told by the flag, not by the value it
    // holds.
    const Util::Result<bool> created(false);
    EXPECT_THROW((void)created.error(), std::logic_error);
}

TEST(Result, CopyAndMoveCarryTheFlagAndTheErrorOrValue) {
    auto original = std::make_unique<Util::Result<bool>>(shortRead());
    const Util::Result<bool> copy(*original);
    Util::Result<bool> moved(std::move(*original));
    // The source is destroyed before the others are read, so neither may depend on its storage.
    original.reset();
    ASSERT_FALSE(copy.ok());
    ASSERT_FALSE(moved.ok());
    EXPECT_EQ(copy.error().message().toStdString(), "Attempt to read 100 bytes, only read 37 bytes");
    EXPECT_EQ(moved.error().message().toStdString(), "Attempt to read 100 bytes, only read 37 bytes");

    Util::Result<std::vector<std::uint8_t>> bytes(std::vector<std::uint8_t>(1000, 7));
    std::vector<std::uint8_t> taken = std::move(bytes).value();
    EXPECT_EQ(taken.size(), 1000u);

    Util::Result<bool> assigned(true);
    // The two assignments change the kind that is held, from value to error and back to value.
    assigned = copy;
    EXPECT_FALSE(assigned.ok());
    assigned = Util::Result<bool>(true);
    ASSERT_TRUE(assigned.ok());
    EXPECT_TRUE(assigned.value());
}

TEST(Result, CarriesOtherErrorKindsThroughAnErrorVariant) {
    using ParseResult = Util::Result<int, Util::ErrorVariant<ArgsError>>;
    // The 1 is the error code and the 2 fills the placeholder, which is why the message names
    // argument 2.
    const ParseResult failed(Util::ErrorVariant<ArgsError>(ArgsError(1).arg(2u)));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().domain().toStdString(), "Args");
    EXPECT_EQ(failed.error().message().toStdString(), "argument 2 is missing");
    EXPECT_THROW((void)failed.value(), Util::BadResultAccess<Util::ErrorVariant<ArgsError>>);

    const ParseResult parsed(5);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed.value(), 5);
}

} // namespace
