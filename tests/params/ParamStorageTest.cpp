/*
 * Tests where a parameter keeps its value: in memory alone, or in memory with a copy in a
 * configuration file. Memory storage announces a set only when the value really changes.
 * File-backed parameters load a stored entry at construction and, depending on the mode, write on
 * each change, at destruction or not at all. Most file tests use two stores on one key: the
 * parameter writes through a counting one, while a plain one prepares entries and inspects the
 * result without touching the count.
 */
#include "ParamTestSupport.h"

#include "params/BoolParamConfigFile.h"
#include "params/BoolParamMemory.h"
#include "params/EnumParamMemory.h"
#include "params/FloatParamConfigFile.h"
#include "params/FloatParamMemory.h"
#include "params/ParamMemoryStorage.h"
#include "params/StringParamConfigFile.h"

#include "support/TempSettingsHome.h"

#include "kvbase/util/ConfigFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace ParamTestSupport;
using Controller::WriteOnChange;
using Controller::WriteOnDestroy;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// ---- memory storage ----

TEST(ParamMemoryStorageTest, AnnouncesRealChangesOnly) {
    EventLog log;
    Trackable owner;
    Controller::ParamMemoryStorage<unsigned int> storage(3);
    // The connection is tracked on owner and ends with it. The log is declared earlier, so the
    // slot never holds a dead reference.
    storage.valueChanged->connect([&log](const unsigned int& v) { log.push_back(text(v)); },
                                  owner.trackableInternals());
    // Starting from 3, the first set changes nothing, the second announces 4 and the third repeats
    // it, so one entry is logged.
    storage.set(3);
    storage.set(4);
    storage.set(4);
    EXPECT_THAT(log, ElementsAre("4"));
    EXPECT_EQ(storage.get(), 4u);
}

TEST(ParamMemoryStorageTest, ANaNIsAlwaysAChange) {
    int emitted = 0;
    Trackable owner;
    Controller::ParamMemoryStorage<float> storage(notANumber);
    storage.valueChanged->connect([&emitted](const float&) { ++emitted; }, owner.trackableInternals());
    // NaN is unequal even to itself, so both sets count as changes. Then 1 over NaN is a third
    // change and 1 over 1 is none, which gives 3.
    storage.set(notANumber);
    storage.set(notANumber);
    EXPECT_EQ(emitted, 2);
    storage.set(1.0f);
    storage.set(1.0f);
    EXPECT_EQ(emitted, 3);
}

// ---- memory parameters ----

TEST(MemoryParamTest, StartAtTheirDefaultWithTheirRange) {
    Controller::BoolParamMemory flag(true);
    EXPECT_TRUE(flag.getValue());
    EXPECT_TRUE(flag.getDefault());
    EXPECT_EQ(flag.getRange(), (value_range<bool>{false, true}));

    Controller::FloatParamMemory level(0.5f, {0.0f, 2.0f}, "dB");
    EXPECT_EQ(level.getValue(), 0.5f);
    EXPECT_EQ(level.getDefault(), 0.5f);
    EXPECT_EQ(level.getRange(), (value_range<float>{0.0f, 2.0f}));
    EXPECT_EQ(level.getUnits(), "dB");
    // Above the maximum of 2, so 2 is what gets stored.
    level.setValue(5.0f);
    EXPECT_EQ(level.getValue(), 2.0f);

    Controller::EnumParamMemory choice(1, value_range<unsigned int>{0, 3});
    EXPECT_EQ(choice.getValue(), 1u);
    EXPECT_EQ(choice.getDefault(), 1u);
    // Without names every index answers its decimal text, as a plain enum
    // parameter does.
    EXPECT_EQ(choice.getValueName(1), "1");
    EXPECT_EQ(choice.getValueName(7), "7");
}

struct EnumNamesCase {
    const char* what;
    // Left empty, it selects the constructor that takes names only, which derives the range from
    // their number.
    std::optional<value_range<unsigned int>> range;
    std::vector<String> names;
    value_range<unsigned int> expectedRange;
    std::vector<std::pair<unsigned int, const char*>> lookups; // null: the null String
};

class EnumParamMemoryNamesTest : public ::testing::TestWithParam<EnumNamesCase> {};

TEST_P(EnumParamMemoryNamesTest, NamesFollowTheRange) {
    const EnumNamesCase& c = GetParam();
    // The initial value 0 may lie outside the range, as with {2, 4}; names and range do not depend
    // on it.
    std::unique_ptr<Controller::EnumParamMemory> param =
        c.range ? std::make_unique<Controller::EnumParamMemory>(0, *c.range, c.names)
                : std::make_unique<Controller::EnumParamMemory>(0, c.names);
    EXPECT_EQ(param->getRange(), c.expectedRange) << c.what;
    for (const auto& [index, name] : c.lookups) {
        // An index outside the kept names answers a null String, which differs from the decimal
        // text given when there are no names.
        const String answer = param->getValueName(index);
        if (name)
            EXPECT_EQ(answer, name) << c.what << " index " << index;
        else
            EXPECT_TRUE(answer.isNull()) << c.what << " index " << index << " gave " << answer.toStdString();
    }
}

// Names are kept only if there is one for each value of the range. {2, 4} has three values, so
// three names map 2 to "low" and 4 to "high", and 1 and 5 have none. With two names both are
// dropped and 2 answers "2". Three names without a range give {0, 2}; no names give the empty
// range {1, 0}.
INSTANTIATE_TEST_SUITE_P(
    Cases, EnumParamMemoryNamesTest,
    ::testing::Values(
        EnumNamesCase{"range {2, 4}, three names",
                      value_range<unsigned int>{2, 4},
                      {"low", "mid", "high"},
                      {2, 4},
                      {{1, nullptr}, {2, "low"}, {3, "mid"}, {4, "high"}, {5, nullptr}}},
        EnumNamesCase{"range {2, 4}, two names: none kept",
                      value_range<unsigned int>{2, 4},
                      {"low", "mid"},
                      {2, 4},
                      {{2, "2"}, {3, "3"}}},
        EnumNamesCase{
            "names only", std::nullopt, {"a", "b", "c"}, {0, 2}, {{0, "a"}, {2, "c"}, {3, nullptr}}},
        EnumNamesCase{"no names at all", std::nullopt, {}, {1, 0}, {{0, "0"}, {1, "1"}}},
        EnumNamesCase{"empty range, no names", value_range<unsigned int>{1, 0}, {}, {1, 0}, {{0, "0"}}}),
    [](const ::testing::TestParamInfo<EnumNamesCase>& info) { return "case" + std::to_string(info.index); });

// ---- configuration-file storage ----

// Counts the writes a parameter makes and hands them on to the store.
class CountingConfigFile : public Util::ConfigFile {
public:
    using Util::ConfigFile::ConfigFile;

    bool setBool(const String& name, bool value) override {
        // Counted before the store is called, so an attempt that fails counts too.
        ++writes;
        return ConfigFile::setBool(name, value);
    }
    void setFloat(const String& name, float value) override {
        ++writes;
        ConfigFile::setFloat(name, value);
    }
    bool setString(const String& name, const String& value) override {
        ++writes;
        return ConfigFile::setString(name, value);
    }

    int writes = 0;
};

class ConfigFileParamTest : public ::testing::Test {
protected:
    // Looks through the entry names because a get with a default cannot tell a missing entry from
    // one that holds the default.
    bool stored(const char* name) const {
        std::vector<String> names;
        reader.values(names, String());
        for (const String& n : names) {
            if (n == name)
                return true;
        }
        return false;
    }

    // Must stay ahead of the two stores: members are built in this order, and both stores have to
    // open inside the temporary folder.
    TempSettingsHome home;
    CountingConfigFile config{"SOFTWARE/Quorlan/ParamTest"};
    // A second object on the same key, so its own writes do not raise config.writes.
    Util::ConfigFile reader{"SOFTWARE/Quorlan/ParamTest"};
};

TEST_F(ConfigFileParamTest, WriteOnDestroyWritesOnceAtTheEnd) {
    auto flag =
        std::make_unique<Controller::BoolParamConfigFile>(true, &config, "DesignAidVisible", WriteOnDestroy);
    EXPECT_TRUE(flag->getValue());
    flag->setValue(false);
    flag->setValue(true);
    flag->setValue(false);
    // Three sets have gone by, yet they have changed only the value in memory.
    EXPECT_EQ(config.writes, 0);
    EXPECT_FALSE(stored("DesignAidVisible"));

    flag.reset();
    EXPECT_EQ(config.writes, 1);
    EXPECT_TRUE(stored("DesignAidVisible"));
    // Asks with a default of true, so the false can only come from the stored entry.
    EXPECT_FALSE(reader.getBool("DesignAidVisible", true));
}

TEST_F(ConfigFileParamTest, AStoredEntryWinsOverTheDefault) {
    ASSERT_TRUE(reader.setBool("DesignAidVisible", false));
    Controller::BoolParamConfigFile flag(true, &config, "DesignAidVisible", WriteOnDestroy);
    EXPECT_FALSE(flag.getValue());
    EXPECT_TRUE(flag.getDefault());
    // Checked while the flag is alive: loading an entry does not write in this mode.
    EXPECT_EQ(config.writes, 0);
}

TEST_F(ConfigFileParamTest, WriteOnChangeWritesEachChangeBeforeAnnouncingIt) {
    Controller::FloatParamConfigFile size(4.0f, {1.0f, 16.0f}, &config, "GridSize", WriteOnChange);
    EXPECT_EQ(config.writes, 0); // nothing stored and nothing changed
    EventLog log;
    Trackable owner;
    size.valueChanged->connect(
        [&](const float& v) {
            // Reads the store from inside the slot. "8 stored 8" can appear only if the write came
            // before the announcement; an entry not yet written would show as -1.
            log.push_back(text(v) + " stored " + text(reader.getFloat("GridSize", -1.0f)));
        },
        owner.trackableInternals());

    // The first set writes 8, the second changes nothing, and 100 is clamped to 16 and written:
    // two writes for three sets.
    size.setValue(8.0f);
    size.setValue(8.0f);
    size.setValue(100.0f);
    EXPECT_EQ(config.writes, 2);
    EXPECT_THAT(log, ElementsAre("8 stored 8", "16 stored 16"));
}

TEST_F(ConfigFileParamTest, WriteOnChangeWritesAStoredValueBackOnceAtConstruction) {
    reader.setFloat("GridSize", 2.0f);
    // The loaded 2 differs from the default 4, so loading it counts as a change and writes it
    // straight back once.
    Controller::FloatParamConfigFile size(4.0f, {1.0f, 16.0f}, &config, "GridSize", WriteOnChange);
    EXPECT_EQ(size.getValue(), 2.0f);
    EXPECT_EQ(config.writes, 1);

    // Equal to the default: nothing to write back.
    CountingConfigFile other("SOFTWARE/Quorlan/ParamTest");
    reader.setFloat("Other", 4.0f);
    Controller::FloatParamConfigFile same(4.0f, {1.0f, 16.0f}, &other, "Other", WriteOnChange);
    EXPECT_EQ(other.writes, 0);
}

TEST_F(ConfigFileParamTest, AStoredValueOutsideTheRangeStaysUntilTheNextSet) {
    reader.setFloat("Zoom", 7.5f);
    Controller::FloatParamConfigFile zoom(0.5f, {0.0f, 1.0f}, &config, "Zoom", WriteOnDestroy);
    // Loading does not pass through the range clamp, so 7.5 stands although the range ends at 1.
    EXPECT_EQ(zoom.getValue(), 7.5f);
    EXPECT_EQ(zoom.getUnits(), "");
    // Setting a value to itself is not harmless here: the set clamps 7.5 to 1.
    zoom.setValue(zoom.getValue());
    EXPECT_EQ(zoom.getValue(), 1.0f);
}

TEST_F(ConfigFileParamTest, MalformedEntriesReadAsTheDefault) {
    // The wrong type and a float's worth of nonsense bytes.
    ASSERT_TRUE(reader.setString("Zoom", "not a float"));
    // An unsigned entry where text is expected; the string parameter below must answer its default
    // and not "12".
    ASSERT_TRUE(reader.setUInt("Path", 12));
    Controller::FloatParamConfigFile zoom(0.5f, {0.0f, 1.0f}, &config, "Zoom", WriteOnDestroy);
    EXPECT_EQ(zoom.getValue(), 0.5f);
    Controller::StringParamConfigFile path(&config, "Path", WriteOnDestroy, "");
    EXPECT_EQ(path.getValue(), "");
}

TEST_F(ConfigFileParamTest, TextComparesByContentSoEmptyOverNullIsNoChange) {
    Controller::StringParamConfigFile path(&config, "ResourceOverridePath", WriteOnChange, String());
    EXPECT_TRUE(path.getDefault().isNull());
    int emitted = 0;
    Trackable owner;
    path.valueChanged->connect([&emitted](const String&) { ++emitted; }, owner.trackableInternals());

    // The null and the empty String have equal content, so nothing is announced or written.
    path.setValue("");
    EXPECT_EQ(emitted, 0);
    EXPECT_EQ(config.writes, 0);

    path.setValue("/home/me/resources");
    EXPECT_EQ(emitted, 1);
    EXPECT_EQ(config.writes, 1);
    EXPECT_EQ(reader.getString("ResourceOverridePath", String()), "/home/me/resources");
}

TEST_F(ConfigFileParamTest, StringDefaultIsAnnouncedThroughSetDefault) {
    // Makes the protected hasDefault readable and inherits the constructors, so the real class is
    // tested unchanged.
    struct Exposed : Controller::StringParamConfigFile {
        using StringParamConfigFile::hasDefault;
        using StringParamConfigFile::StringParamConfigFile;
    } path(&config, "ResourceOverridePath", WriteOnDestroy, "");
    // A default handed to the constructor counts as set, unlike in a plain StringParam, where
    // hasDefault starts false.
    EXPECT_TRUE(path.hasDefault);
    EXPECT_EQ(path.getDefault(), "");
    EXPECT_FALSE(path.getDefault().isNull());
}

TEST_F(ConfigFileParamTest, OtherWriteModesNeverWrite) {
    {
        // Neither 2 nor -1 is one of the two write modes, so sets work in memory only. The block
        // ends both parameters before the count is read, so a write at destruction would be caught
        // as well.
        Controller::BoolParamConfigFile flag(false, &config, "Flag", 2);
        flag.setValue(true);
        EXPECT_TRUE(flag.getValue());
        Controller::StringParamConfigFile text(&config, "Text", -1, "a");
        text.setValue("b");
    }
    EXPECT_EQ(config.writes, 0);
    EXPECT_FALSE(stored("Flag"));
    EXPECT_FALSE(stored("Text"));
}

TEST_F(ConfigFileParamTest, ChangesMadeElsewhereAfterConstructionAreOverwrittenOnDestroy) {
    auto flag = std::make_unique<Controller::BoolParamConfigFile>(false, &config, "Flag", WriteOnDestroy);
    // Changes the entry behind the flag's back: the flag loaded its value at construction and does
    // not look again.
    ASSERT_TRUE(reader.setBool("Flag", true));
    EXPECT_FALSE(flag->getValue());
    // The flag writes its own false over the newer true, although nobody has set it since
    // construction.
    flag.reset();
    EXPECT_FALSE(reader.getBool("Flag", true));
}

TEST(ConfigFileParamNullStoreTest, WithoutAStoreTheParameterIsAMemoryParameter) {
    // A null store is allowed in both write modes: a change in the one and destruction in the
    // other must not reach for it.
    Controller::BoolParamConfigFile flag(true, nullptr, "Flag", WriteOnChange);
    flag.setValue(false);
    EXPECT_FALSE(flag.getValue());
    Controller::FloatParamConfigFile level(0.5f, {0.0f, 1.0f}, nullptr, "Level", WriteOnDestroy);
    level.setValue(0.75f);
    EXPECT_EQ(level.getValue(), 0.75f);
}

} // namespace
