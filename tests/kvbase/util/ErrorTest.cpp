/*
 * Checks the error classes from the base up: BasicErrorBase holds domain, code, format and
 * arguments, BasicError adds chaining that keeps the concrete type, FileError adds a path and a
 * system code, and ErrorVariant wraps one of several kinds behind the Util::Error interface. A
 * message is put together from the format and the arguments given through arg(), while the format
 * itself stays unchanged. Several tests destroy the original to show that copies stand on their
 * own.
 */
#include "kvbase/util/BasicError.h"
#include "kvbase/util/ErrorVariant.h"
#include "kvbase/util/FileError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace {

// A second error kind, to show that the layers work for any kind and that an
// ErrorVariant answers with whichever kind it holds.
class ParseError : public Util::BasicError<ParseError> {
public:
    // Supplies the fixed domain "Parse" and passes the rest on, so this kind adds no state of its
    // own.
    ParseError(int code, const char* format)
        : Util::BasicError<ParseError>(String("Parse"), code, format) {}
};

// Copies the viewed arguments into standard strings, so that they can be compared with a plain
// list and no longer depend on the error.
std::vector<std::string> texts(std::span<const String> arguments) {
    std::vector<std::string> result;
    for (const String& argument : arguments)
        result.push_back(argument.toStdString());
    return result;
}

// A format, the numbers passed to arg() in order, and the message expected from them.
struct MessageCase {
    const char* format;
    std::vector<unsigned long long> arguments;
    const char* expected;
};

class ErrorMessage : public testing::TestWithParam<MessageCase> {};

TEST_P(ErrorMessage, FillsPlaceholdersInArgumentOrder) {
    const MessageCase& c = GetParam();
    Util::BasicErrorBase error(String("File"), 3, c.format);
    // Arguments are added one at a time, so an empty list leaves the error exactly as constructed.
    for (unsigned long long argument : c.arguments)
        error.arg(argument);
    EXPECT_EQ(error.message().toStdString(), c.expected);
    EXPECT_EQ(error.format().toStdString(), c.format) << "the template itself is kept";
}

// The two large numbers are 2 to the power of 32 and the greatest 64-bit value. Cut to 32 bits,
// the first would appear as 0. With {1, 2} and a single placeholder, 1 fills it and 2 goes to the
// end.
INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorMessage,
    testing::Values(
        MessageCase{"Attempt to read %1 bytes, only read %2 bytes",
                    {100, 37},
                    "Attempt to read 100 bytes, only read 37 bytes"},
        MessageCase{"Seek to %1 failed", {4294967296ull}, "Seek to 4294967296 failed"},
        MessageCase{"Seek to %1 failed", {18446744073709551615ull}, "Seek to 18446744073709551615 failed"},
        // No arg() call: placeholders stay in the text.
        MessageCase{"Attempt to read %1 bytes when not open", {}, "Attempt to read %1 bytes when not open"},
        // A placeholder without an argument stays; an argument without one is appended.
        MessageCase{"Attempt to read %1 bytes, only read %2 bytes",
                    {100},
                    "Attempt to read 100 bytes, only read %2 bytes"},
        MessageCase{"Close failed", {5}, "Close failed5"},
        MessageCase{"Seek to %1 failed", {1, 2}, "Seek to 1 failed2"},
        // The lowest-numbered placeholder is filled first, wherever it stands.
        MessageCase{"%2 of %1", {7, 9}, "9 of 7"}));

TEST(BasicErrorBase, ReportsItsFieldsAndArguments) {
    Util::BasicErrorBase error(String("File"), 4, "Attempt to write %1 bytes, only wrote %2 bytes");
    // The two calls pass different unsigned types, and both are stored as decimal text.
    error.arg(10u).arg(std::size_t{4});
    EXPECT_TRUE(error.isSet());
    EXPECT_EQ(error.domain().toStdString(), "File");
    EXPECT_EQ(error.code(), 4);
    EXPECT_EQ(texts(error.arguments()), (std::vector<std::string>{"10", "4"}));
}

TEST(BasicErrorBase, NoArgumentsIsANullViewOfSizeZero) {
    const Util::BasicErrorBase error(String("File"), 5, "Close failed");
    // Callers may rely on a null data pointer here, not just on a size of zero.
    EXPECT_EQ(error.arguments().data(), nullptr);
    EXPECT_EQ(error.arguments().size(), 0u);
}

TEST(BasicErrorBase, CopyCarriesEveryArgumentAndStaysIndependent) {
    Util::BasicErrorBase original(String("File"), 3, "Attempt to read %1 bytes, only read %2 bytes");
    original.arg(100u);
    // Copied with one argument already set: the copy must bring 100 along, and the 37 added to it
    // afterwards must not appear in the original.
    Util::BasicErrorBase copy(original);
    copy.arg(37u);
    EXPECT_EQ(original.message().toStdString(), "Attempt to read 100 bytes, only read %2 bytes");
    EXPECT_EQ(copy.message().toStdString(), "Attempt to read 100 bytes, only read 37 bytes");
    EXPECT_TRUE(copy.isSet());
}

TEST(BasicError, ChainedArgumentsKeepTheConcreteKind) {
    // If arg() returned the base class, a chain could no longer initialise a FileError, as the
    // statement below does. The expressions inside decltype are never run.
    static_assert(std::is_same_v<decltype(Util::FileError(0, "x", String("/p")).arg(1u)), Util::FileError&>);
    static_assert(std::is_same_v<decltype(ParseError(1, "x").arg(1ull)), ParseError&>);

    // arg() returns a reference to the temporary, so the result is stored by value. A reference
    // kept here would dangle after this statement.
    const Util::FileError error =
        Util::FileError(0, "Seek to %1 failed", String("/data/f.bin"), EINVAL).arg(8ull);
    EXPECT_EQ(error.message().toStdString(), "Seek to 8 failed");
    EXPECT_EQ(error.path().toStdString(), "/data/f.bin");
}

TEST(FileError, HasDomainFileAndNoSystemCodeUnlessGiven) {
    const Util::FileError notOpen(3, "Attempt to read %1 bytes when not open", String("/a/b"));
    EXPECT_EQ(notOpen.domain().toStdString(), "File");
    // Validity is a separate flag, so a caller checks it before using the value.
    EXPECT_FALSE(notOpen.systemCode().valid);
    EXPECT_TRUE(notOpen.details().empty());

    const Util::FileError failed(2, "Error opening file", String("/a/b"), ENOENT);
    ASSERT_TRUE(failed.systemCode().valid);
    EXPECT_EQ(failed.systemCode().value, ENOENT);
    EXPECT_EQ(failed.message().toStdString(), "Error opening file")
        << "path and errno are not in the message";
}

TEST(FileError, StoresThePathInTheRequestedForm) {
    const String path("/data//sub/../file.bin/");
    using Form = Util::FileError::PathForm;
    // Without a form the path is kept character for character. Native merges the double slash,
    // resolves sub/.. and drops the final slash, while NativeFolder does the same but ends in one
    // slash.
    EXPECT_EQ(Util::FileError(2, "Error opening file", path).path().toStdString(), "/data//sub/../file.bin/");
    EXPECT_EQ(Util::FileError(2, "Error opening file", path, {}, Form::Native).path().toStdString(),
              "/data/file.bin");
    EXPECT_EQ(Util::FileError(2, "Error opening file", path, {}, Form::NativeFolder).path().toStdString(),
              "/data/file.bin/");
}

TEST(FileError, CopyReportsTheSameAndOutlivesTheOriginal) {
    auto original = std::make_unique<Util::FileError>(3, "Attempt to read %1 bytes, only read %2 bytes",
                                                      String("/music/take.wav"), EIO);
    // Both arguments are added before the copy is made, so the copy has to carry them along with
    // the path and the system code.
    original->arg(100u).arg(37u);
    const Util::FileError copy(*original);
    original.reset();
    EXPECT_EQ(copy.domain().toStdString(), "File");
    EXPECT_EQ(copy.code(), 3);
    EXPECT_EQ(copy.message().toStdString(), "Attempt to read 100 bytes, only read 37 bytes");
    EXPECT_EQ(copy.path().toStdString(), "/music/take.wav");
    EXPECT_EQ(copy.systemCode(), checked_value<int>(EIO));
}

TEST(FileError, IsUsableThroughTheInterfaceAndDestroyedThroughIt) {
    // The pointer is to the interface, so reading the fields and destroying the object both go
    // through virtual functions of Util::Error.
    std::unique_ptr<Util::Error> error =
        std::make_unique<Util::FileError>(Util::FileError(4, "_wmkdir() failed", String("/x"), EACCES));
    EXPECT_EQ(error->domain().toStdString(), "File");
    EXPECT_EQ(error->code(), 4);
    EXPECT_EQ(error->message().toStdString(), "_wmkdir() failed");
}

TEST(ErrorVariant, AnswersWithTheHeldKind) {
    using Variant = Util::ErrorVariant<Util::FileError, ParseError>;
    const Variant file(Util::FileError(0, "Seek to %1 failed", String("/f"), ESPIPE).arg(12u));
    const Variant parse(ParseError(2, "Bad token %1").arg(3u));

    // Reading through a plain Util::Error reference shows that the variant is itself an error and
    // passes each question to the kind it holds.
    const Util::Error& fileView = file;
    EXPECT_EQ(fileView.domain().toStdString(), "File");
    EXPECT_EQ(fileView.code(), 0);
    EXPECT_EQ(fileView.format().toStdString(), "Seek to %1 failed");
    EXPECT_EQ(texts(fileView.arguments()), (std::vector<std::string>{"12"}));
    EXPECT_EQ(fileView.message().toStdString(), "Seek to 12 failed");

    // The same variant type now holds the other kind, so domain, code and message must come from
    // ParseError.
    EXPECT_EQ(parse.domain().toStdString(), "Parse");
    EXPECT_EQ(parse.code(), 2);
    EXPECT_EQ(parse.message().toStdString(), "Bad token 3");
}

TEST(ErrorVariant, CopiesAreIndependentOfTheOriginal) {
    using Variant = Util::ErrorVariant<ParseError>;
    auto original = std::make_unique<Variant>(ParseError(1, "Needs a seed"));
    Variant copy(*original);
    original.reset();
    EXPECT_EQ(copy.message().toStdString(), "Needs a seed");
    // Copying an error without arguments keeps the null view and does not turn it into an empty
    // list with an address.
    EXPECT_EQ(copy.arguments().data(), nullptr);
}

} // namespace
