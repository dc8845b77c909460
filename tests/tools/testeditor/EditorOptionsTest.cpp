/*
 * Pins down how a command line becomes editor options. EditorOptions::parse() takes the arguments
 * without the program name and returns both the options and an error text, where an empty text
 * means success; the tests therefore check the error before they trust the options. Refusals are
 * compared word for word, since the text is what tells a user which argument was wrong.
 */
#include "EditorOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TestEditor::EditorOptions;

TEST(EditorOptions, DefaultsServeA440HzToneInBlocksOf512OnTheEditorsPort) {
    const auto parsed = EditorOptions::parse({});
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.endpoint, "tcp://127.0.0.1:26264");
    EXPECT_EQ(parsed.options.blockSize, 512u);
    EXPECT_EQ(parsed.options.signal, EditorOptions::Signal::Tone);
    EXPECT_EQ(parsed.options.toneHz, 440.0);
    EXPECT_FALSE(parsed.options.busy || parsed.options.silent || parsed.options.help);
    EXPECT_FALSE(parsed.options.stallAfter || parsed.options.malformed);
    EXPECT_EQ(parsed.options.logPath, "");
}

TEST(EditorOptions, ReadsEveryOption) {
    // 1048576 is the largest block size accepted; the refusal cases below try one more. A count of
    // 0 is valid for --stall-after, though not for --block.
    const auto parsed = EditorOptions::parse({"--endpoint", "tcp://127.0.0.1:5555", "--block", "1048576",
                                              "--ramp", "--stall-after", "0", "--log", "/tmp/x.log"});
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.endpoint, "tcp://127.0.0.1:5555");
    EXPECT_EQ(parsed.options.blockSize, 1048576u);
    EXPECT_EQ(parsed.options.signal, EditorOptions::Signal::Ramp);
    EXPECT_EQ(parsed.options.stallAfter, 0u);
    EXPECT_EQ(parsed.options.logPath, "/tmp/x.log");

    // No a.wav is created here: parsing records the path and succeeds without the file.
    const auto wav = EditorOptions::parse({"--wav", "a.wav", "--malformed", "audio-short-frame"});
    ASSERT_EQ(wav.error, "");
    EXPECT_EQ(wav.options.signal, EditorOptions::Signal::Wav);
    EXPECT_EQ(wav.options.wavPath, "a.wav");
    EXPECT_EQ(wav.options.malformed, TestEditor::MalformedKind::AudioShortFrame);

    // 997.5 has an exact binary form, so comparing with == is sound.
    EXPECT_EQ(EditorOptions::parse({"--tone", "997.5"}).options.toneHz, 997.5);
    EXPECT_TRUE(EditorOptions::parse({"--help"}).options.help);
}

TEST(EditorOptions, RefusesAWrongCommandLineWithTheReason) {
    // The values probe both ends of a range and what lenient number parsing lets through: "12x"
    // starts with a valid number, "nan" is false in a test such as value <= 0, and the long row of
    // nines does not fit in 64 bits. An empty value counts as a missing one. When two signals are
    // given, the message names the later option.
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--nope"}, "unknown option '--nope'"},
        {{"512"}, "unknown option '512'"},
        {{"--block"}, "option '--block' needs a value"},
        {{"--block", "0"}, "--block wants a whole number from 1 to 1048576, not '0'"},
        {{"--block", "1048577"}, "--block wants a whole number from 1 to 1048576, not '1048577'"},
        {{"--block", "-5"}, "--block wants a whole number from 1 to 1048576, not '-5'"},
        {{"--block", "12x"}, "--block wants a whole number from 1 to 1048576, not '12x'"},
        {{"--tone", "0"}, "--tone wants a frequency in Hz above 0, not '0'"},
        {{"--tone", "nan"}, "--tone wants a frequency in Hz above 0, not 'nan'"},
        {{"--tone", "440", "--ramp"}, "only one of --tone, --wav and --ramp may be given (--ramp)"},
        {{"--wav", ""}, "option '--wav' needs a value"},
        {{"--stall-after", "x"}, "--stall-after wants a whole number of requests, not 'x'"},
        {{"--stall-after", "99999999999999999999999"},
         "--stall-after wants a whole number of requests, not '99999999999999999999999'"},
        {{"--busy", "--silent"}, "--busy, --silent, --stall-after and --malformed exclude each other"},
        {{"--endpoint", ""}, "option '--endpoint' needs a value"},
        {{"--log"}, "option '--log' needs a value"},
    };
    for (const auto& c : cases) {
        // The first argument labels a failing case, so a case needs at least one argument.
        SCOPED_TRACE(c.args.front());
        EXPECT_EQ(EditorOptions::parse(c.args).error, c.error);
    }
    // Only the start of the list is compared, so kinds after the first two can change without
    // touching this test.
    const std::string unknownKind = EditorOptions::parse({"--malformed", "worse"}).error;
    EXPECT_EQ(
        unknownKind.rfind("unknown --malformed kind 'worse'; known kinds: unknown-word ok-no-payload", 0), 0u)
        << unknownKind;
}

TEST(EditorOptions, UsageListsEveryMalformedKind) {
    const std::string usage = EditorOptions::usage();
    // A kind added to malformedKinds() without its own "name: " entry in the usage text fails
    // here.
    for (const auto& info : TestEditor::malformedKinds())
        EXPECT_NE(usage.find(std::string(info.name) + ": "), std::string::npos) << info.name;
}

} // namespace
