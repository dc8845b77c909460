/*
 * Checks how element parameters are saved, read back, compared and applied. A test element with
 * parameters of each kind is written to a dictionary entry; entries are gathered under "DSP
 * Elements", read back as records and applied to elements that are found by name. Along the way
 * come the upgrade of older versions, the skipping of values that do not fit, and the element's
 * own extra bytes. The fixture stops the host's processing, so a changed value can be checked
 * directly after the call. The last test does the same with a whole set, whose keys differ from
 * the element names.
 */
#include "FakeElementHost.h"

#include "dsp/dispatcher/ElementDispatcher.h"
#include "dsp/set/DSPSetImpl.h"
#include "dsp/set/ElementParamData.h"

#include "kvbase/context/TypedJson.h"

#include <gtest/gtest.h>

#include <boost/variant/get.hpp>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

using Context::Dictionary;
using Context::Value;
using DSP::ElementParamData;
using DSPTest::FakeElementHost;

// An element with one parameter of each kind saved in the session, one kept
// in the settings store and one not saved, an optional block of its own
// bytes, and an upgrade hook that renames an old parameter.
class StateElement : public DSP::ElementDispatcher {
public:
    // Registration belongs in the body. The member initialisers run after the base constructor and
    // set the variables to 0; registering afterwards gives them their defaults, which is why an
    // untouched gain reads -3.
    StateElement(DSP::ElementHost* host, String name, unsigned version = 2)
        : DSP::ElementDispatcher(host, std::move(name), 48000.0f, 1, 0, 0, 1)
        , version(version) {
        // Static, so the labels outlive the constructor. There is one for each index in the range
        // 0 to 2.
        static const char* const modes[] = {"A", "B", "C"};
        RegisterFloatParam(0, "Gain", {-60.0f, 12.0f}, -3.0f, &gain);
        RegisterBoolParam(1, "Enabled", true, &enabled);
        RegisterEnumParam(2, "Mode", {0u, 2u}, 1u, modes, &mode);
        RegisterFloatParam(3, "Window", {0.0f, 100.0f}, 50.0f, &window);
        RegisterFloatParam(4, "Scratch", {0.0f, 1.0f}, 0.0f, &scratch);
        // Type 1 puts Window in the settings store and type 2 leaves Scratch unsaved. Gain,
        // Enabled and Mode keep the default type and go into the session.
        DSP::ParamInfo config;
        config.serializationType = 1;
        SetParamInfo(3, config);
        DSP::ParamInfo unsaved;
        unsaved.serializationType = 2;
        SetParamInfo(4, unsaved);
        FinishParamRegistration();
    }

    unsigned GetParamVersion() const override { return version; }
    // Runs on a record of an older version before its values are applied. It edits the record and
    // not the element: the value of "Level" moves to "Gain" and then takes the normal path. The
    // version seen is noted, so that tests can tell whether the hook ran.
    void ExtensionHook(ElementParamData& data) override {
        upgradedFrom.push_back(data.GetParamVersion());
        const checked_value<float> old = data.GetFloat("Level");
        // A record without the old name is left as it is, so an existing "Gain" is not
        // overwritten.
        if (old.valid) {
            data.Remove("Level");
            data.SetFloat("Gain", old.value);
        }
    }

    unsigned GetExtraBytesSize() override { return unsigned(bytes.size()); }
    void WriteExtraBytes(std::uint8_t* buffer, unsigned size) override {
        // Copies no more than the smaller of the two sizes, so neither buffer is overrun.
        std::memcpy(buffer, bytes.data(), std::min<std::size_t>(size, bytes.size()));
    }
    void ReadExtraBytes(const std::uint8_t* data, unsigned size) override {
        // Kept apart from bytes, so a test can tell restored data from data it set itself. It
        // stays empty if the hook is not called.
        restoredBytes.assign(data, data + size);
        bytes = restoredBytes;
    }
    // Counts the batches opened from outside and then forwards to the base class. A restore has to
    // bring the depth back to 0.
    void BeginParamChanges() override {
        batchDepth += 1;
        DSP::ElementDispatcher::BeginParamChanges();
    }
    void EndParamChanges() override {
        batchDepth -= 1;
        DSP::ElementDispatcher::EndParamChanges();
    }

    float gain = 0.0f;
    bool enabled = false;
    unsigned mode = 0;
    float window = 0.0f;
    float scratch = 0.0f;
    unsigned version;
    std::vector<unsigned> upgradedFrom;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> restoredBytes;
    int batchDepth = 0;
};

class ElementStateTest : public ::testing::Test {
protected:
    ElementStateTest() { host.StopProcessing(); } // changes apply at once

    // The key is the place of the element in the map and in the saved state; the name is what a
    // record is matched by. An element stays shared between the map and the test.
    std::shared_ptr<StateElement> Add(const String& key, const String& name, unsigned version = 2) {
        auto element = std::make_shared<StateElement>(&host, name, version);
        elements[key] = element;
        return element;
    }

    FakeElementHost host;
    ElementParamData::ElementMap elements;
};

TEST_F(ElementStateTest, AnEntryHoldsTheSessionParametersOnly) {
    auto element = Add("Main", "Monitor");
    element->SetParameterValue(1, "Gain", DSP::ParamValue(-6.0f));
    element->SetParameterValue(1, "Mode", DSP::ParamValue(2u));
    // Window is changed from its default too, so its absence below is due to its type and not to
    // its value.
    element->SetParameterValue(1, "Window", DSP::ParamValue(10.0f));

    const Dictionary entry = ElementParamData::WriteEntry(*element);
    Dictionary expected;
    expected["Element Name"] = Value("Monitor");
    expected["Param Version"] = Value(std::uint32_t(2));
    expected["Gain"] = Value(-6.0f);
    expected["Enabled"] = Value(true);
    expected["Mode"] = Value(std::uint32_t(2));
    // The whole dictionary is compared, so an extra key would fail as well: no Window, no Scratch
    // and no "Extra Bytes" for an element that has none.
    EXPECT_EQ(entry, expected);

    const Dictionary defaults = ElementParamData::WriteDefaultEntry(*element);
    // The default entry ignores the current values: Gain is at -6 and Mode at 2, yet the defaults
    // -3 and 1 are written.
    EXPECT_EQ(defaults.at("Gain"), Value(-3.0f));
    EXPECT_EQ(defaults.at("Mode"), Value(std::uint32_t(1)));
    EXPECT_EQ(defaults.count("Extra Bytes"), 0u);
}

TEST_F(ElementStateTest, TheStateSurvivesItsJsonFormAndRestoresAnotherSet) {
    auto saved = Add("Main", "Monitor");
    saved->SetParameterValue(1, "Gain", DSP::ParamValue(-20.5f));
    saved->SetParameterValue(1, "Enabled", DSP::ParamValue(false));
    saved->SetParameterValue(1, "Mode", DSP::ParamValue(0u));
    saved->bytes = {1, 2, 3, 250};
    const Dictionary state = ElementParamData::WriteAll(elements);
    ASSERT_EQ(state.size(), 1u);
    // The state has one outer key, below it one dictionary per element key, and the raw bytes sit
    // beside the parameters.
    EXPECT_EQ(state.at("DSP Elements").asDictionary().at("Main").asDictionary().at("Extra Bytes"),
              Value(Context::Bytes{1, 2, 3, 250}));

    const std::string text = Context::dictionaryToJsonText(state);
    // Goes through text and back, to show that types such as unsigned, float and bytes come
    // through the JSON form unchanged.
    const checked_value<Dictionary> reread =
        Context::dictionaryFromJsonBytes(std::vector<std::uint8_t>(text.begin(), text.end()));
    ASSERT_TRUE(reread.valid);

    ElementParamData::ElementMap fresh;
    auto restored = std::make_shared<StateElement>(&host, "Monitor");
    fresh["Main"] = restored;
    // In the result the first flag says whether the values are equal and the second whether a
    // comparison was possible. A fresh element can be compared but differs.
    EXPECT_EQ(ElementParamData::CompareAll(fresh, reread.value, 0.0f), checked_value<bool>(false, true));

    std::vector<ElementParamData> records = ElementParamData::ReadAll(reread.value);
    ASSERT_EQ(records.size(), 1u);
    ElementParamData::ApplyAll(fresh, records);
    EXPECT_EQ(restored->gain, -20.5f);
    EXPECT_FALSE(restored->enabled);
    EXPECT_EQ(restored->mode, 0u);
    EXPECT_EQ(restored->restoredBytes, (std::vector<std::uint8_t>{1, 2, 3, 250}));
    // Every batch opened while applying has been closed again.
    EXPECT_EQ(restored->batchDepth, 0);
    EXPECT_TRUE(restored->upgradedFrom.empty()) << "same version: no upgrade";
    // Two events, since both elements share the host: one from setting Gain on the saved element,
    // one from restoring it on the other.
    EXPECT_EQ(host.CountRecords(FakeElementHost::Event::ValueChanged, "Gain"), 2u)
        << "the host hears restores";

    // With a tolerance of 0 this asks for an exact match, so -20.5 must have come through the text
    // without loss.
    EXPECT_EQ(ElementParamData::CompareAll(fresh, reread.value, 0.0f), checked_value<bool>(true, true));
}

TEST_F(ElementStateTest, AnElementWithoutSessionParametersWritesOnlyItsNameAndVersion) {
    // Its one parameter is kept in the settings store, which leaves nothing for the session. It
    // does not override GetParamVersion, so the base version 0 is written.
    class ConfigOnly : public DSP::ElementDispatcher {
    public:
        explicit ConfigOnly(DSP::ElementHost* host)
            : DSP::ElementDispatcher(host, "Prefs", 48000.0f, 1, 0, 0, 1) {
            RegisterBoolParam(0, "Remember", false, &remember);
            DSP::ParamInfo config;
            config.serializationType = 1;
            SetParamInfo(0, config);
            FinishParamRegistration();
        }
        bool remember = false;
    } element(&host);
    const Dictionary entry = ElementParamData::WriteEntry(element);
    EXPECT_EQ(entry.size(), 2u);
    EXPECT_EQ(entry.at("Element Name"), Value("Prefs"));
    EXPECT_EQ(entry.at("Param Version"), Value(std::uint32_t(0)));
}

TEST_F(ElementStateTest, ReadingSkipsWhatDoesNotFit) {
    Dictionary entry;
    entry["Element Name"] = Value("Monitor");
    entry["Param Version"] = Value(std::uint32_t(2));
    entry["Gain"] = Value(1.5f);
    entry["Mode"] = Value(std::uint32_t(2));
    entry["Enabled"] = Value(false);
    entry["Comment"] = Value("ignored");
    // A signed integer is not taken as an enum, which needs an unsigned index.
    entry["Count"] = Value(std::int32_t(-4));
    entry["Blob"] = Value(Context::Bytes{9});
    entry["Nested"] = Value(Dictionary());
    const ElementParamData data = ElementParamData::ReadEntry(entry);
    EXPECT_EQ(data.GetName(), "Monitor");
    EXPECT_TRUE(data.HasParamVersion());
    EXPECT_EQ(data.GetParamVersion(), 2u);
    // Of the nine entries, name and version go to fields of their own. Gain, Mode and Enabled are
    // kept as values, and the string, the signed number, the bytes and the dictionary are skipped.
    EXPECT_EQ(data.GetValues().size(), 3u);
    EXPECT_EQ(data.GetFloat("Gain").value, 1.5f);
    EXPECT_EQ(data.GetEnum("Mode").value, 2u);
    EXPECT_FALSE(data.GetBool("Enabled").value);
    // A missing name and a wrong type are answered differently: "Comment" was skipped and gives an
    // invalid result, while asking for "Gain" as a bool throws.
    EXPECT_FALSE(data.GetBool("Comment").valid);
    EXPECT_THROW(data.GetBool("Gain"), boost::bad_get);
    // Filled beforehand to show that GetExtraBytes clears the target when the record has no bytes.
    // "Blob" does not count, as it is under another key.
    std::vector<std::uint8_t> bytes{7, 7};
    data.GetExtraBytes(bytes);
    EXPECT_TRUE(bytes.empty());

    Dictionary state;
    state["DSP Elements"] = Value("not a dictionary");
    EXPECT_TRUE(ElementParamData::ReadAll(state).empty());
    EXPECT_TRUE(ElementParamData::ReadAll(Dictionary()).empty());
    Dictionary inner;
    // One member that is no dictionary does not spoil the rest: "A" is skipped and "B" is read.
    inner["A"] = Value(std::uint32_t(3));
    inner["B"] = Value(entry);
    state["DSP Elements"] = Value(inner);
    EXPECT_EQ(ElementParamData::ReadAll(state).size(), 1u);
}

TEST_F(ElementStateTest, AnEntryWithoutAnUnsignedVersionIsNeitherAppliedNorCompared) {
    auto element = Add("Main", "Monitor");
    Dictionary entry;
    entry["Element Name"] = Value("Monitor");
    // The number is right but signed, so the record counts as having no version.
    entry["Param Version"] = Value(std::int32_t(2));
    entry["Gain"] = Value(5.0f);
    Dictionary inner;
    inner["Main"] = Value(entry);
    Dictionary state;
    state["DSP Elements"] = Value(inner);

    std::vector<ElementParamData> records = ElementParamData::ReadAll(state);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(records[0].HasParamVersion());
    ElementParamData::ApplyAll(elements, records);
    EXPECT_EQ(element->gain, -3.0f);
    // The entry is passed over, so a stored 5 against a live -3 is not reported as a difference.
    EXPECT_EQ(ElementParamData::CompareAll(elements, state, 0.0f), checked_value<bool>(true, true));
    // Asked for this one record, Compare says by its second flag that no comparison was possible.
    EXPECT_EQ(ElementParamData::Compare(*element, records[0], 0.0f), checked_value<bool>(false, false));
}

TEST_F(ElementStateTest, EntriesFindTheirElementByNameAndTheLaterOneWins) {
    // The keys differ from the names and sort the other way round, so a match by key or by
    // position would be noticed.
    auto element = Add("Zeta", "Monitor");
    auto other = Add("Alpha", "Other");
    ElementParamData first;
    first.SetName("Monitor");
    first.SetParamVersion(2);
    first.SetFloat("Gain", -1.0f);
    ElementParamData second = first;
    second.SetFloat("Gain", -2.0f);
    ElementParamData stranger = first;
    stranger.SetName("Nobody");
    stranger.SetFloat("Gain", -9.0f);
    // Records are applied in this order. Gain becomes -1 and then -2; the stranger's -9 between
    // them finds no element.
    std::vector<ElementParamData> records{first, stranger, second};
    ElementParamData::ApplyAll(elements, records);
    EXPECT_EQ(element->gain, -2.0f);
    EXPECT_EQ(other->gain, -3.0f);
}

TEST_F(ElementStateTest, UnknownNamesAndWrongTypesAreIgnoredWhenApplied) {
    auto element = Add("Main", "Monitor");
    ElementParamData data;
    data.SetName("Monitor");
    data.SetParamVersion(2);
    data.SetBool("Gain", true);     // wrong type
    data.SetFloat("Missing", 1.0f); // unknown
    data.SetFloat("Window", 75.0f); // kept in the settings store, not the session
    data.SetFloat("Scratch", 0.5f); // not saved at all
    data.SetEnum("Mode", 2u);
    // Each value is judged by itself, so the four that do not fit do not keep Mode from being set.
    ElementParamData::ApplyTo(*element, data);
    EXPECT_EQ(element->gain, -3.0f);
    EXPECT_EQ(element->window, 50.0f);
    EXPECT_EQ(element->scratch, 0.0f);
    EXPECT_EQ(element->mode, 2u);
    EXPECT_TRUE(element->restoredBytes.empty()) << "no stored bytes, no call";

    ElementParamData wrongName = data;
    wrongName.SetName("Other");
    // A value that would be visible: if the name were not checked, Mode would drop from 2 to 0.
    wrongName.SetEnum("Mode", 0u);
    ElementParamData::ApplyTo(*element, wrongName);
    EXPECT_EQ(element->mode, 2u);
}

// A stored NaN would pass the range clamp and reach the element's variable;
// it is skipped like a value that does not fit.
TEST_F(ElementStateTest, AStoredNaNIsNotApplied) {
    auto element = Add("Main", "Monitor");
    ElementParamData data;
    data.SetName("Monitor");
    data.SetParamVersion(2);
    data.SetFloat("Gain", std::numeric_limits<float>::quiet_NaN());
    // Mode shows that the rest of the record is still applied after the NaN.
    data.SetEnum("Mode", 2u);
    ElementParamData::ApplyTo(*element, data);
    EXPECT_EQ(element->gain, -3.0f);
    EXPECT_EQ(element->mode, 2u);
}

TEST_F(ElementStateTest, AnOlderVersionIsUpgradedBeforeItsValuesAreApplied) {
    auto element = Add("Main", "Monitor");
    ElementParamData old;
    old.SetName("Monitor");
    // One below the element's version 2, so the upgrade hook runs first.
    old.SetParamVersion(1);
    old.SetFloat("Level", -30.0f);
    ElementParamData::ApplyTo(*element, old);
    EXPECT_EQ(element->upgradedFrom, std::vector<unsigned>{1u});
    // The value was stored as "Level" and arrives in gain, where -30 is inside the range of -60 to
    // 12.
    EXPECT_EQ(element->gain, -30.0f);
}

// One stored Gain to be compared with a live value of 1.0, with the allowed difference and the
// expected answer.
struct ToleranceCase {
    float stored;
    float tolerance;
    bool equal;
};

class FloatTolerance : public ElementStateTest, public ::testing::WithParamInterface<ToleranceCase> {};

TEST_P(FloatTolerance, ComparesWithinTheTolerance) {
    auto element = Add("Main", "Monitor");
    element->SetParameterValue(1, "Gain", DSP::ParamValue(1.0f));
    ElementParamData data;
    data.SetName("Monitor");
    data.SetParamVersion(2);
    data.SetFloat("Gain", GetParam().stored);
    EXPECT_EQ(ElementParamData::Compare(*element, data, GetParam().tolerance),
              checked_value<bool>(GetParam().equal, true));
}

// The differences are 0, about 0.0001, 0.4 and 0.6; against a tolerance of 0.5 the third is equal
// and the fourth is not. NaN differs from everything, even with a tolerance of 1000.
INSTANTIATE_TEST_SUITE_P(
    Cases, FloatTolerance,
    ::testing::Values(ToleranceCase{1.0f, 0.0f, true}, ToleranceCase{1.0001f, 0.0f, false},
                      ToleranceCase{1.4f, 0.5f, true}, ToleranceCase{1.6f, 0.5f, false},
                      ToleranceCase{std::numeric_limits<float>::quiet_NaN(), 1000.0f, false}));

TEST_F(ElementStateTest, ComparisonCoversUnknownNamesAndExtraBytes) {
    auto element = Add("Main", "Monitor");
    ElementParamData data;
    data.SetName("Monitor");
    data.SetParamVersion(2);
    data.SetBool("Missing", false);
    data.SetEnum("Lost", 0u);
    EXPECT_EQ(ElementParamData::Compare(*element, data, 0.0f), checked_value<bool>(true, true))
        << "an unknown name compares against false and index 0";
    // The element has no such parameter, so its side counts as false and a stored true is a
    // difference.
    data.SetBool("Missing", true);
    EXPECT_EQ(ElementParamData::Compare(*element, data, 0.0f), checked_value<bool>(false, true));
    // Taken out so that the extra bytes alone decide from here on; "Lost" at index 0 still counts
    // as equal.
    data.Remove("Missing");

    element->bytes = {4, 5};
    // Bytes on the element with none in the record are a difference.
    EXPECT_EQ(ElementParamData::Compare(*element, data, 0.0f), checked_value<bool>(false, true));
    const std::uint8_t same[] = {4, 5};
    data.SetExtraBytes(same, 2);
    EXPECT_EQ(ElementParamData::Compare(*element, data, 0.0f), checked_value<bool>(true, true));
    // The length is the same and the last byte is not, so the content has to be compared as well.
    element->bytes = {4, 6};
    EXPECT_EQ(ElementParamData::Compare(*element, data, 0.0f), checked_value<bool>(false, true));
}

// The elements a set builds under its own keys: "Second" holds the element
// named "Monitor", "First" one named "Other".
class MonitorUnderAnotherKey : public StateElement {
public:
    // The constructor takes host, rate and configuration because CreateElement passes those. The
    // last two are ignored: the element stays at 48000 Hz.
    MonitorUnderAnotherKey(DSP::ElementHost* host, float, unsigned)
        : StateElement(host, "Monitor") {}
};
class OtherElement : public StateElement {
public:
    OtherElement(DSP::ElementHost* host, float, unsigned)
        : StateElement(host, "Other") {}
};

// Builds two elements whose keys differ from their names, to separate saving by key from restoring
// by name.
class StateSet : public DSP::DSPSetImpl {
public:
    using DSP::DSPSetImpl::DSPSetImpl;
    void Prepare(float rate, unsigned config) override {
        // Fills the shared pointer that is passed in and lists the element under the key, so a
        // test can reach it through either.
        CreateElement("Second", monitor, rate, config);
        CreateElement("First", other, rate, config);
    }
    std::shared_ptr<MonitorUnderAnotherKey> monitor;
    std::shared_ptr<OtherElement> other;
};

TEST_F(ElementStateTest, ASetIsSavedUnderItsKeysAndRestoredByElementName) {
    StateSet saved(&host);
    saved.Prepare(48000.0f, 1);
    saved.monitor->SetParameterValue(1, "Gain", DSP::ParamValue(-7.0f));
    saved.other->SetParameterValue(1, "Mode", DSP::ParamValue(0u));
    const Dictionary state = ElementParamData::WriteAll(saved);
    const Dictionary& inner = state.at("DSP Elements").asDictionary();
    ASSERT_EQ(inner.size(), 2u);
    EXPECT_EQ(inner.at("Second").asDictionary().at("Element Name"), Value("Monitor"));
    EXPECT_EQ(inner.at("First").asDictionary().at("Element Name"), Value("Other"));

    const Dictionary defaults = ElementParamData::WriteAllDefaults(saved);
    // Monitor stands at -7 by now, yet the defaults hold -3.
    EXPECT_EQ(defaults.at("DSP Elements").asDictionary().at("Second").asDictionary().at("Gain"),
              Value(-3.0f));

    StateSet restored(&host);
    // Prepared at another rate on purpose: the saved state does not depend on it.
    restored.Prepare(44100.0f, 1);
    EXPECT_EQ(ElementParamData::CompareAll(restored, state, 0.001f), checked_value<bool>(false, true));
    std::vector<ElementParamData> records = ElementParamData::ReadAll(state);
    ElementParamData::ApplyAll(restored, records);
    EXPECT_EQ(restored.monitor->gain, -7.0f);
    EXPECT_EQ(restored.other->mode, 0u);
    // After the restore the same comparison that failed above succeeds, which covers both elements
    // and their keys at once.
    EXPECT_EQ(ElementParamData::CompareAll(restored, state, 0.001f), checked_value<bool>(true, true));
}

} // namespace
