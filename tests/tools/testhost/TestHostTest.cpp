/*
 * Exercises the host's command line at two levels: in-process calls to TestHost::run, whose exit
 * code, output and error text the local run helper gathers into one HostRun, and a single run of
 * the built program through a shell pipe. The in-process cases move from usage errors over library
 * loading and file errors to calls into a real plug-in library. The KV_ macros supply the paths of
 * the libraries and the program, so they must be defined when this compiles. Many messages are
 * compared in full, so a changed wording in the host needs the same change here.
 */
#include "TestHost.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct HostRun {
    int code;
    std::string out;
    std::string err;
};

// Each call gets its own pair of streams, so text from one run can't satisfy the checks of the
// next.
HostRun run(const std::vector<std::string>& arguments) {
    std::ostringstream out, err;
    const int code = TestHost::run(arguments, out, err);
    return {code, out.str(), err.str()};
}

TEST(TestHost, PrintsHelp) {
    const HostRun result = run({"--help"});
    EXPECT_EQ(result.code, TestHost::ExitOk);
    EXPECT_NE(result.out.find("Usage: testhost"), std::string::npos);
    EXPECT_NE(result.out.find("--describe"), std::string::npos);
    EXPECT_EQ(result.err, "");
}

TEST(TestHost, RefusesABadCommandLine) {
    // A row holds the arguments and the message without the closing hint, which the loop adds.
    // Several rows sit just past a limit: 1024 bytes against 1023, or block 65537 against 65536.
    // In the last row 100000 seconds give 4800000000 frames, so it also pins the rate used without
    // --rate at 48000 and the default channel count at 2.
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{}, "testhost: nothing to do: give --describe or --create\n"},
        {{"--frobnicate"}, "testhost: unknown option --frobnicate\n"},
        {{"--describe", "--format"}, "testhost: --format needs a whole number\n"},
        {{"--describe", "--format", "7x"}, "testhost: --format needs a whole number\n"},
        {{"--create", "--pump-ms", "-5"}, "testhost: --pump-ms needs a whole number of 0 or more\n"},
        {{"--create", "--sample-rate", "0"}, "testhost: --sample-rate needs a positive number\n"},
        {{"--describe", "a.so", "b.so"}, "testhost: more than one library given: a.so and b.so\n"},
        {{"--describe", "--key", std::string(1024, 'k')}, "testhost: --key takes at most 1023 bytes\n"},
        {{"--seconds", "1", "--block", "0"}, "testhost: --block needs a whole number from 1 to 65536\n"},
        {{"--seconds", "1", "--block", "65537"}, "testhost: --block needs a whole number from 1 to 65536\n"},
        {{"--seconds", "-1"}, "testhost: --seconds needs a positive number\n"},
        {{"--seconds", "nan"}, "testhost: --seconds needs a positive number\n"},
        {{"--seconds", "inf"}, "testhost: --seconds needs a positive number\n"},
        {{"--seconds", "1", "--rate", "0"}, "testhost: --rate needs a positive number\n"},
        {{"--out"}, "testhost: --out needs a file name\n"},
        {{"--state-in", ""}, "testhost: --state-in needs a file name\n"},
        {{"--state-out"}, "testhost: --state-out needs a file name\n"},
        {{"--seconds", "1", "--channels", "99"},
         "testhost: --channels 99 names no channel layout this host can feed\n"},
        {{"--seconds", "1e300"}, "testhost: --seconds asks for more audio than this host processes\n"},
        {{"--seconds", "100000", "--out", "x.wav"},
         "testhost: 4800000000 frames of 2 channels do not fit in a WAV file\n"},
    };
    for (const auto& c : cases) {
        const HostRun result = run(c.arguments);
        // The message is streamed into the failure text because the loop goes on after a failed
        // row and nothing else would tell which one it was.
        EXPECT_EQ(result.code, TestHost::ExitUsage) << c.message;
        EXPECT_EQ(result.err, std::string(c.message) + "Try 'testhost --help'.\n");
    }
}

TEST(TestHost, ReportsAMissingLibrary) {
    const HostRun result = run({"--describe", "/nonexistent/libNothing.so"});
    EXPECT_EQ(result.code, TestHost::ExitLoad);
    EXPECT_EQ(result.err, "testhost: no plug-in library at /nonexistent/libNothing.so\n");
}

TEST(TestHost, ReportsAFileThatIsNotALibrary) {
    const std::string path = (std::filesystem::temp_directory_path() / "testhost-not-a-library.so").string();
    // The unnamed stream is destroyed at the end of this statement, so the text is flushed and the
    // file closed before the host opens it.
    std::ofstream(path) << "just text";
    const HostRun result = run({"--describe", path});
    std::filesystem::remove(path);
    EXPECT_EQ(result.code, TestHost::ExitLoad);
    // Only the start is compared; the reason that follows the path is left open.
    EXPECT_NE(result.err.find("testhost: cannot load " + path), std::string::npos);
}

TEST(TestHost, ReportsAMissingSymbol) {
    const HostRun result = run({"--describe", KV_LIBRARY_WITHOUT_ENTRY});
    // A missing file, a file that isn't a library and a missing symbol all share ExitLoad, so only
    // the message tells these cases apart.
    EXPECT_EQ(result.code, TestHost::ExitLoad);
    EXPECT_EQ(result.err,
              std::string("testhost: ") + KV_LIBRARY_WITHOUT_ENTRY + " does not export PluginCoreCallback\n");
}

TEST(TestHost, DescribesTheBuiltLibrary) {
    const HostRun result = run({"--describe", "--format", "9", KV_PLUGIN_LIBRARY});
    EXPECT_EQ(result.code, TestHost::ExitOk) << result.err;
    // The fragments are searched for one by one, and the blanks inside them count, so a new column
    // width breaks them. The doubled backslashes expect a line break to be printed as a backslash
    // and an n. A four-character code has its first character in the highest byte: 'Y' is 0x59,
    // which leads 0x59713850.
    for (const char* expected :
         {"Description for format 9 (AU):", "0x0000  makerName                \"Quorlan\"",
          "productCode              \"De6Redariz\"", "versionNumber            6100",
          "buildNumber              2340", "recordFlag1048           1",
          "makerAliases             \"Quorlan, Inc.\\nQuorlan Inc\\nQuorlan\\nQrln\\nKv\"",
          "formatCodeA              'Yq8P' (0x59713850)", "0x1A54  linkerMapPath"})
        EXPECT_NE(result.out.find(expected), std::string::npos) << expected << "\n" << result.out;
}

TEST(TestHost, ReportsFilesItCannotUse) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("testhost-files-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(folder);
    // A state file larger than any state the host accepts; sparse, so it costs nothing.
    const std::string huge = folder + "/huge.state";
    // resize_file works only on an existing file, so an empty one is made first.
    std::ofstream(huge).close();
    // 64u << 20 is 67108864 bytes, or 64 MiB; one byte more is the smallest size over the limit
    // the message names.
    std::filesystem::resize_file(huge, (64u << 20) + 1);
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--state-in", folder + "/missing.state"},
         "testhost: cannot read the state file '" + folder + "/missing.state': No such file or directory\n"},
        {{"--state-in", huge}, "testhost: the state file '" + huge + "' is larger than 64 MiB\n"},
        {{"--seconds", "1", "--out", folder + "/no/such/folder.wav"},
         "testhost: cannot write WAV file '" + folder + "/no/such/folder.wav': No such file or directory\n"},
    };
    for (const auto& c : cases) {
        // The table is const, so the library path is added to a copy of the row's arguments.
        auto arguments = c.arguments;
        arguments.push_back(KV_PLUGIN_LIBRARY);
        const HostRun result = run(arguments);
        EXPECT_EQ(result.code, TestHost::ExitFile) << c.message;
        // Unlike the usage errors, these messages must come without the "Try" hint.
        EXPECT_EQ(result.err, c.message);
    }
    // This is reached after failed checks too, since EXPECT macros record a failure without
    // leaving the test.
    std::filesystem::remove_all(folder);
}

TEST(TestHost, SaysSoWhenTheLibraryMakesNoInstance) {
    // Two outcomes pass: an instance that is both created and deleted, or the exact report that
    // none was made. Any other exit code fails.
    const HostRun result = run({"--create", KV_PLUGIN_LIBRARY});
    // Until the framework's instance is built, selector 1 hands back none.
    if (result.code == TestHost::ExitOk) {
        EXPECT_NE(result.out.find("Created an instance"), std::string::npos);
        EXPECT_NE(result.out.find("Deleted the instance"), std::string::npos);
    } else {
        EXPECT_EQ(result.code, TestHost::ExitCallFailed);
        EXPECT_EQ(result.err,
                  "testhost: the library made no instance (selector 1 answered 0 with a null instance)\n");
    }
}

// The program itself, as the README runs it: the built library by default.
TEST(TestHostProgram, DescribesTheLibraryBuiltBesideIt) {
    // popen passes on standard output only, so 2>&1 merges the error text into what is read and
    // shown on failure. The path macro must be a string literal, because it is joined to its
    // neighbours at compile time.
    FILE* pipe = ::popen("'" KV_TESTHOST "' --describe 2>&1", "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 4096> buffer;
    std::size_t read;
    // Reading until fread returns 0 drains the pipe before pclose, so the program isn't cut off
    // while it still writes.
    while ((read = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), read);
    // pclose waits for the child and returns a wait status, not the exit code; WEXITSTATUS has a
    // meaning only once WIFEXITED holds.
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    // With neither --format nor a library given, this checks both defaults: format 11 and the
    // library the program finds by itself.
    EXPECT_NE(output.find("Description for format 11 (VST3):"), std::string::npos) << output;
    EXPECT_NE(output.find("\"De 6 Redariz\""), std::string::npos);
}

} // namespace
