/*
 * Pins the recorded fields and the exact description text of Exception::Base when it is built from
 * a message alone, thrown through Exception::raise, and copied. A small derived kind calls the
 * base description() and adds its own part, so the raise test also shows that the derived type
 * survives the throw and answers through a base reference.
 */
#include "kvbase/util/ExceptionBase.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

// A kind that appends its part to the description, as the stream and network
// exceptions do.
class StreamFailure : public Exception::Base {
public:
    explicit StreamFailure(String message)
        : Exception::Base(std::move(message)) {}
    String description() const override { return Exception::Base::description() + "\nStreamFailure\n"; }
};

TEST(ExceptionBase, FromAMessageAloneTheSiteIsNotGiven) {
    const Exception::Base e(String("Stream ended"));
    EXPECT_EQ(e.message().toStdString(), "Stream ended");
    EXPECT_TRUE(e.sourceFile().isNull());
    EXPECT_EQ(e.line(), -1);
    EXPECT_EQ(e.systemErrorCode(), -1);
    // With no site, nothing stands between the tab and " (-1)". The line prints as signed, but the
    // error code prints as unsigned 32-bit, so -1 comes out as 2^32 - 1 = 4294967295.
    EXPECT_EQ(e.description().toStdString(),
              "Base:\n\tStream ended\n\t (-1): Thrown, GetLastError(): 4294967295\n");
}

TEST(ExceptionBase, RaiseRecordsTheThrowSiteAndErrno) {
    int expectedLine = 0;
    try {
        errno = ENOSPC;
        // Names the line of the raise call, so the two statements must stay adjacent. ENOSPC, set
        // just before, is 28 on Linux, the number the text below expects.
        expectedLine = __LINE__ + 1;
        Exception::raise(StreamFailure(String("Write of %1 bytes failed")));
    } catch (const Exception::Base& e) {
        EXPECT_EQ(e.line(), expectedLine);
        EXPECT_EQ(e.systemErrorCode(), ENOSPC);
        const std::string file = e.sourceFile().toStdString();
        EXPECT_NE(file.find("ExceptionBaseTest.cpp"), std::string::npos) << file;
        // Answered by the derived kind through the base; a placeholder in the message is left alone.
        EXPECT_EQ(e.description().toStdString(), "Base:\n\tWrite of %1 bytes failed\n\t" + file + " (" +
                                                     std::to_string(expectedLine) +
                                                     "): Thrown, GetLastError(): 28\n\nStreamFailure\n");
        return;
    }
    FAIL() << "raise must throw";
}

TEST(ExceptionBase, CopyKeepsAllFourFields) {
    Exception::Base original(String("Invalid magic number 12"));
    original.setThrowSite(String("Reader.cpp"), 42, 5);
    const Exception::Base copy(original);
    // Changing the original after the copy shows that the copy holds its own values.
    original.setThrowSite(String("Other.cpp"), 1, 1);
    EXPECT_EQ(copy.message().toStdString(), "Invalid magic number 12");
    EXPECT_EQ(copy.sourceFile().toStdString(), "Reader.cpp");
    EXPECT_EQ(copy.line(), 42);
    EXPECT_EQ(copy.systemErrorCode(), 5);
    EXPECT_EQ(copy.description().toStdString(),
              "Base:\n\tInvalid magic number 12\n\tReader.cpp (42): Thrown, GetLastError(): 5\n");
}

} // namespace
