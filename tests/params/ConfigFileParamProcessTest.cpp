/*
 * Checks that a bool, float or string setting written by one process reads back the same in
 * another. Each case works on one key path in a temporary settings folder, in both directions: a
 * parameter here stores and a helper program reads, or the helper stores and a parameter here
 * reads. Values cross the process border as text, so results are compared character by character
 * with the text in the case.
 */
#include "params/BoolParamConfigFile.h"
#include "params/FloatParamConfigFile.h"
#include "params/StringParamConfigFile.h"

#include "support/HelperProcess.h"
#include "support/TempSettingsHome.h"

#include "kvbase/util/ConfigFile.h"
#include "platform/WriteBehind.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using Controller::WriteOnChange;
using Controller::WriteOnDestroy;

const char* const keyPath = "SOFTWARE/Quorlan/ParamProcessTest";

// Runs the helper program with this process's environment (so it finds the
// temporary settings folder), once what this process stored is on disk;
// its one line of output comes without the line feed.
HelperRun runParamHelper(const std::vector<std::string>& arguments) {
    // Without the flush the helper could start before a stored value is on disk and would then
    // report the default.
    Platform::flushWritesBehind(std::chrono::seconds(30));
    HelperRun run = runHelper(KV_PARAM_CONFIG_FILE_HELPER, arguments);
    // The empty check must come first, since back() on an empty string is undefined. One line feed
    // goes, so a second one would still fail the comparison.
    if (!run.output.empty() && run.output.back() == '\n')
        run.output.pop_back();
    return run;
}

// One parameter of each kind, made here the way the helper makes it.
std::unique_ptr<Object> makeParam(const std::string& kind, Util::ConfigFile& config, const char* name,
                                  const std::string& value, std::int32_t mode) {
    if (kind == "bool") {
        auto param = std::make_unique<Controller::BoolParamConfigFile>(false, &config, name, mode);
        param->setValue(value == "1");
        return param;
    }
    if (kind == "float") {
        // The range is wide enough that the clamp leaves case values such as -3.5 alone.
        auto param = std::make_unique<Controller::FloatParamConfigFile>(0.0f, value_range<float>{-1e9f, 1e9f},
                                                                        &config, name, mode);
        param->setValue(std::stof(value));
        return param;
    }
    auto param = std::make_unique<Controller::StringParamConfigFile>(&config, name, mode, "");
    param->setValue(String(value));
    return param;
}

std::string readHere(const std::string& kind, Util::ConfigFile& config, const char* name) {
    if (kind == "bool")
        return Controller::BoolParamConfigFile(false, &config, name, WriteOnDestroy).getValue() ? "1" : "0";
    if (kind == "float") {
        char text[32];
        // Nine significant digits identify a float, and %g drops trailing zeros, so 0.25 comes out
        // as "0.25" and matches the case text.
        std::snprintf(
            text, sizeof text, "%.9g",
            double(Controller::FloatParamConfigFile(0.0f, {-1e9f, 1e9f}, &config, name, WriteOnDestroy)
                       .getValue()));
        return text;
    }
    return Controller::StringParamConfigFile(&config, name, WriteOnDestroy, "").getValue().toStdString();
}

struct ProcessCase {
    const char* kind;
    const char* name;
    // Must be spelled the way a reader prints it: "0.25" passes, "0.250" would not.
    const char* value;
    const char* defaultText; // what a reader sees while nothing is stored
    std::int32_t mode;
};

class ConfigFileParamProcessTest : public ::testing::TestWithParam<ProcessCase> {
protected:
    // Declared before config, so the temporary folder is in place before the store is opened and
    // goes away after it.
    TempSettingsHome home;
    Util::ConfigFile config{keyPath};
};

TEST_P(ConfigFileParamProcessTest, AnotherProcessReadsWhatThisOneWrote) {
    const ProcessCase& c = GetParam();
    // The reset ends the parameter at once, which is the moment a WriteOnDestroy case stores; a
    // WriteOnChange case has already stored in setValue.
    makeParam(c.kind, config, c.name, c.value, c.mode).reset();
    const HelperRun run = runParamHelper({"read", c.kind, keyPath, c.name, c.defaultText});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, c.value);
}

TEST_P(ConfigFileParamProcessTest, ThisProcessReadsWhatAnotherOneWrote) {
    const ProcessCase& c = GetParam();
    const HelperRun run = runParamHelper({"write", c.kind, keyPath, c.name, c.value, std::to_string(c.mode)});
    // Stops here on failure, because reading after a failed write would only add a misleading
    // second mismatch.
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(readHere(c.kind, config, c.name), c.value);
}

TEST_P(ConfigFileParamProcessTest, WriteOnDestroyIsSeenOnlyAfterTheParameterDies) {
    const ProcessCase& c = GetParam();
    // Ignores the mode of the case: the delay until destruction is the point here, and a
    // WriteOnChange parameter would have stored already.
    auto param = makeParam(c.kind, config, c.name, c.value, WriteOnDestroy);
    // Each case has a default text unlike its value, so a premature write cannot pass unnoticed.
    EXPECT_EQ(runParamHelper({"read", c.kind, keyPath, c.name, c.defaultText}).output, c.defaultText);
    param.reset();
    EXPECT_EQ(runParamHelper({"read", c.kind, keyPath, c.name, c.defaultText}).output, c.value);
}

// The string cases carry a two-byte UTF-8 character and a space, which have to survive both the
// helper's argument list and the store.
INSTANTIATE_TEST_SUITE_P(Kinds, ConfigFileParamProcessTest,
                         ::testing::Values(ProcessCase{"bool", "DesignAidVisible", "1", "0", WriteOnDestroy},
                                           ProcessCase{"float", "GridWidth", "0.25", "-7", WriteOnChange},
                                           ProcessCase{"float", "GridHeight", "-3.5", "-7", WriteOnDestroy},
                                           ProcessCase{"string", "ResourceOverridePath",
                                                       "/home/me/r\xC3\xA9sources", "none", WriteOnDestroy},
                                           ProcessCase{"string", "Caption", "two words", "none",
                                                       WriteOnChange}),
                         [](const ::testing::TestParamInfo<ProcessCase>& info) {
                             // The index keeps cases of one kind apart, giving "float1" and
                             // "float2"; test names have to be unique within the suite.
                             return std::string(info.param.kind) + std::to_string(info.index);
                         });

TEST(ConfigFileParamProcessArgumentsTest, HelperRejectsBadArguments) {
    TempSettingsHome home;
    EXPECT_EQ(runParamHelper({"read"}).status, 2);
    // The number of arguments is right for a read, so the unknown kind is what gets refused.
    EXPECT_EQ(runParamHelper({"read", "colour", keyPath, "X", "1"}).status, 2);
}

} // namespace
