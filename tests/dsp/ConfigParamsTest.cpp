/*
 * Tests how parameters marked for the settings store are written to a config file and read back.
 * The first part pins the value names built from a prefix, a type and a parameter name. The rest
 * saves and loads through a small element inside a temporary settings home and compares its
 * fields, the stored names and the host's records. Together the cases cover the round trip,
 * missing, unreadable, out-of-range and NaN values, and elements with nothing to store.
 */
#include "FakeElementHost.h"
#include "support/TempSettingsHome.h"

#include "dsp/dispatcher/ElementDispatcher.h"
#include "dsp/set/ConfigParams.h"

#include "kvbase/util/ConfigFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

using DSPTest::FakeElementHost;

// The three parts of a value name and the key expected from them.
struct KeyCase {
    const char* prefix;
    const char* type;
    const char* name;
    const char* key;
};

class ConfigParamKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ConfigParamKeyTest, FormsTheValueName) {
    const KeyCase c = GetParam();
    EXPECT_EQ(DSP::ConfigParamKey(c.prefix, c.type, c.name), c.key);
}

// Slashes and backslashes inside a part become dashes, so "Main/Sub" gives "Main-Sub". In the
// "x%4" case the name Gain fills the marker that came in with the prefix, and the marker at the
// end of the key is left as it is.
INSTANTIATE_TEST_SUITE_P(Names, ConfigParamKeyTest,
                         ::testing::Values(KeyCase{"Main", "Float", "Gain", "Params.Main.Float.Gain"},
                                           KeyCase{"Main/Sub", "Bool", "On\\Off",
                                                   "Params.Main-Sub.Bool.On-Off"},
                                           KeyCase{"Main", "Enum", "A/B", "Params.Main.Enum.A-B"},
                                           // Markers in an argument take part in the later substitutions.
                                           KeyCase{"x%4", "Float", "Gain", "Params.xGain.Float.%4"},
                                           KeyCase{"Main", "Float", "", "Params.Main.Float."}));

// An element with two parameters in the settings store, one of each other
// kind, and one saved with the session.
class SettingsElement : public DSP::ElementDispatcher {
public:
    explicit SettingsElement(DSP::ElementHost* host)
        : DSP::ElementDispatcher(host, "Monitor", 48000.0f, 1, 0, 0, 1) {
        static const char* const modes[] = {"A", "B", "C", "D"};
        RegisterFloatParam(0, "Level/Trim", {-10.0f, 10.0f}, 1.0f, &level);
        RegisterBoolParam(1, "Remember", false, &remember);
        // The range 0 to 3 matches the four mode names. The default 2 differs from the field's
        // initial 0, so a test can tell the two apart.
        RegisterEnumParam(2, "Mode", {0u, 3u}, 2u, modes, &mode);
        RegisterFloatParam(3, "Gain", {-60.0f, 12.0f}, 0.0f, &gain);
        DSP::ParamInfo config;
        config.serializationType = 1;
        // Marks parameters 0 to 2 for the settings store. Gain, at index 3, is left out and so
        // keeps out of the config file.
        for (unsigned i = 0; i < 3; ++i)
            SetParamInfo(i, config);
        FinishParamRegistration();
    }
    float level = 0.0f;
    bool remember = false;
    unsigned mode = 0;
    float gain = 0.0f;
};

class ConfigParamsTest : public ::testing::Test {
protected:
    // The tests read the element's fields straight after setting or loading values, without
    // running any processing in between.
    ConfigParamsTest() { host.StopProcessing(); }

    std::vector<String> StoredNames() {
        std::vector<String> names;
        config.values(names, "");
        return names;
    }

    // Declared first, so the temporary home is in place before the config file is opened and
    // outlasts it.
    TempSettingsHome home;
    Util::ConfigFile config{"SOFTWARE/Quorlan/ConfigParamsTest"};
    FakeElementHost host;
};

TEST_F(ConfigParamsTest, SavedValuesComeBackInANewElement) {
    {
        // This element is gone before the second one is built, so the values can only come back
        // through the store.
        SettingsElement element(&host);
        element.SetParameterValue(1, "Level/Trim", DSP::ParamValue(-4.5f));
        element.SetParameterValue(1, "Remember", DSP::ParamValue(true));
        element.SetParameterValue(1, "Mode", DSP::ParamValue(3u));
        element.SetParameterValue(1, "Gain", DSP::ParamValue(-9.0f));
        DSP::SaveConfigParams("Main", element, config);
    }
    std::vector<String> names = StoredNames();
    // Sorted so that the comparison does not depend on the order in which the store lists its
    // names.
    std::sort(names.begin(), names.end());
    // Gain was set too but is missing here, and the slash in "Level/Trim" has become a dash.
    EXPECT_EQ(names, (std::vector<String>{"Params.Main.Bool.Remember", "Params.Main.Enum.Mode",
                                          "Params.Main.Float.Level-Trim"}));
    EXPECT_EQ(config.getFloat("Params.Main.Float.Level-Trim", 0.0f), -4.5f);

    SettingsElement element(&host);
    // Drops what was recorded so far, so that the count at the end covers the load alone.
    host.ClearRecords();
    DSP::LoadConfigParams("Main", element, config);
    EXPECT_EQ(element.level, -4.5f);
    EXPECT_TRUE(element.remember);
    EXPECT_EQ(element.mode, 3u);
    // The saved element had -9, but the new one keeps its default of 0.
    EXPECT_EQ(element.gain, 0.0f) << "a session parameter is not touched";
    EXPECT_EQ(host.CountRecords(FakeElementHost::Event::ValueChanged, "Mode"), 1u);
}

TEST_F(ConfigParamsTest, MissingOrUnreadableValuesLoadAsDefaults) {
    // Only Mode is stored, and as text that is no number; the other two values are missing
    // altogether.
    config.setString("Params.Main.Enum.Mode", "not a number");
    SettingsElement element(&host);
    // Moves level and mode away from their defaults, so the load has to put them back: 7 to 1 and
    // 0 to 2.
    element.SetParameterValue(1, "Level/Trim", DSP::ParamValue(7.0f));
    element.SetParameterValue(1, "Mode", DSP::ParamValue(0u));
    DSP::LoadConfigParams("Main", element, config);
    EXPECT_EQ(element.level, 1.0f);
    EXPECT_EQ(element.mode, 2u);
    EXPECT_FALSE(element.remember);
}

// Loading limits 99 to the range's top of 10 and mode 40 to 3, but does not write the limited
// value back to the store.
TEST_F(ConfigParamsTest, AStoredValueOutsideTheRangeIsClampedButKept) {
    config.setFloat("Params.Main.Float.Level-Trim", 99.0f);
    config.setUInt("Params.Main.Enum.Mode", 40u);
    SettingsElement element(&host);
    DSP::LoadConfigParams("Main", element, config);
    EXPECT_EQ(element.level, 10.0f);
    EXPECT_EQ(element.mode, 3u);
    EXPECT_EQ(config.getFloat("Params.Main.Float.Level-Trim", 0.0f), 99.0f);
}

// A NaN read from the store would pass the range clamp; it loads as the
// default instead.
TEST_F(ConfigParamsTest, AStoredNaNLoadsAsTheDefault) {
    config.setFloat("Params.Main.Float.Level-Trim", std::numeric_limits<float>::quiet_NaN());
    SettingsElement element(&host);
    // Starts from 7, so that the 1 expected below must come from the load.
    element.SetParameterValue(1, "Level/Trim", DSP::ParamValue(7.0f));
    DSP::LoadConfigParams("Main", element, config);
    EXPECT_EQ(element.level, 1.0f);
}

TEST_F(ConfigParamsTest, AnElementWithoutSettingsParametersReadsAndWritesNothing) {
    class Plain : public DSP::ElementDispatcher {
    public:
        explicit Plain(DSP::ElementHost* host)
            : DSP::ElementDispatcher(host, "Plain", 48000.0f, 1, 0, 0, 1) {
            // No ParamInfo is set for this parameter, so it is not one for the settings store.
            RegisterFloatParam(0, "Gain", {0.0f, 1.0f}, 0.5f, &gain);
            FinishParamRegistration();
        }
        float gain = 0.0f;
    } element(&host);
    // Stored under the very name this parameter would have, so a load that wrongly read it would
    // show as 0.25.
    config.setFloat("Params.Main.Float.Gain", 0.25f);
    DSP::LoadConfigParams("Main", element, config);
    // The registered default, which replaced the field's initial 0.
    EXPECT_EQ(element.gain, 0.5f);
    // Uses another prefix, so that a wrongly saved value would add a second name to the list
    // instead of overwriting the first.
    DSP::SaveConfigParams("Other", element, config);
    EXPECT_EQ(StoredNames(), std::vector<String>{"Params.Main.Float.Gain"});
}

} // namespace
