/*
 * Checks loading, symbol lookup and unloading of shared libraries through Util::DynamicLibrary.
 * Failures show as false or a null pointer. Whether a library is really in the process is read
 * from the Linux memory map, not asked of the object.
 */
#include "kvbase/util/DynamicLibrary.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// Whether a library of that file name is mapped into the process now.
bool isMapped(const std::string& fileName) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // A line matches when it ends in the file name with a slash directly before it, so a
        // longer name with the same ending does not count. The extra 1 in the size check makes
        // room for that slash.
        if (line.size() >= fileName.size() + 1 &&
            line.compare(line.size() - fileName.size(), fileName.size(), fileName) == 0 &&
            line[line.size() - fileName.size() - 1] == '/')
            return true;
    }
    return false;
}

TEST(DynamicLibrary, AMissingLibraryIsAnAnswerNotAnError) {
    Util::DynamicLibrary missing("libkv-no-such-library.so.9");
    EXPECT_FALSE(missing.load());
    EXPECT_FALSE(missing.isLoaded());
    EXPECT_EQ(missing.symbol("anything"), nullptr);

    Util::DynamicLibrary empty("");
    EXPECT_FALSE(empty.load());
    Util::DynamicLibrary null{String()};
    EXPECT_FALSE(null.load());
}

TEST(DynamicLibrary, LoadedSymbolsCanBeCalled) {
    Util::DynamicLibrary library("libm.so.6");
    // Before load() there is nothing to search, so even an existing name gives null.
    EXPECT_EQ(library.symbol("cos"), nullptr);
    ASSERT_TRUE(library.load());
    EXPECT_TRUE(library.load());
    using Cosine = double (*)(double);
    const auto cosine = reinterpret_cast<Cosine>(library.symbol("cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(library.symbol("kv_not_exported"), nullptr);
    EXPECT_EQ(library.symbol(""), nullptr);
}

TEST(DynamicLibrary, UnloadedWithTheObjectUnlessKeptLoaded) {
    // A small system library nothing else here loads.
    const std::string name = "libanl.so.1";
    // If something else had already mapped the library, its unloading could not be observed.
    if (isMapped(name))
        GTEST_SKIP() << name << " is already loaded";
    {
        Util::DynamicLibrary library{String(name)};
        if (!library.load())
            GTEST_SKIP() << name << " is not installed";
        EXPECT_TRUE(isMapped(name));
    }
    EXPECT_FALSE(isMapped(name));
    {
        Util::DynamicLibrary library{String(name)};
        ASSERT_TRUE(library.load());
        // From here the library stays mapped after the object is gone, so repeating this test in
        // the same process ends in the skip above.
        library.setKeepLoaded(true);
    }
    EXPECT_TRUE(isMapped(name));
}

} // namespace
