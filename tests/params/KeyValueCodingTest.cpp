/*
 * Tests lookup by dotted path through nested containers. A path is taken one key at a time, and
 * the walk goes on only if the value found holds a non-null KeyValueCoding pointer; otherwise the
 * answer is an empty any. The test container answers from a map and logs the keys it is asked for,
 * so a test can check how a path was split as well as what came back. Containers refer to each
 * other by raw pointer, so they must outlive the lookup.
 */
#include "params/KeyValueCoding.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using Controller::KeyValueCoding;

// A map-backed container, as most answerers are; it records the keys asked.
class MapContainer : public KeyValueCoding {
public:
    // The key is logged even when it is missing, and a missing key answers an empty any, not an
    // error.
    boost::any valueForKey(const String& key) override {
        asked.push_back(key);
        const auto it = values.find(key);
        return it == values.end() ? boost::any() : it->second;
    }
    std::set<String> allKeys() override {
        std::set<String> keys;
        for (const auto& [key, value] : values)
            keys.insert(key);
        return keys;
    }

    std::map<String, boost::any> values;
    std::vector<String> asked;
};

// Takes the whole rest of a path as one key, like the persistent-parameter
// holder, so names with full stops stay whole.
class WholeKeyContainer : public MapContainer {
public:
    boost::any valueForKeyPath(const String& keyPath) override { return valueForKey(keyPath); }
};

int heldInt(const boost::any& value) {
    // The pointer form of any_cast gives null for an empty any or another type where the reference
    // form would throw; -1 then stands for "no int", a value these tests never store.
    const int* held = boost::any_cast<int>(&value);
    return held ? *held : -1;
}

TEST(KeyValueCoding, BaseAnswersNothing) {
    MapContainer plain;
    KeyValueCoding& base = plain;
    // The qualified call bypasses the override in MapContainer and reaches the base class's own
    // answer.
    EXPECT_TRUE(base.KeyValueCoding::valueForKey(String("x")).empty());
    EXPECT_TRUE(base.KeyValueCoding::allKeys().empty());
}

TEST(KeyValueCoding, KeyWithoutAFullStopIsOneKey) {
    MapContainer root;
    root.values[String("gain")] = 4;
    EXPECT_EQ(heldInt(root.valueForKeyPath(String("gain"))), 4);
    EXPECT_EQ(root.asked, (std::vector<String>{String("gain")}));
}

TEST(KeyValueCoding, PathWalksThroughContainers) {
    MapContainer root;
    MapContainer dsp;
    MapContainer element;
    element.values[String("Gain")] = 12;
    // boost::any matches the exact stored type, so the pointer must be cast to the base before it
    // goes in.
    dsp.values[String("Monitor")] = static_cast<KeyValueCoding*>(&element);
    root.values[String("dsp")] = static_cast<KeyValueCoding*>(&dsp);

    EXPECT_EQ(heldInt(root.valueForKeyPath(String("dsp.Monitor.Gain"))), 12);
    EXPECT_TRUE(root.valueForKeyPath(String("dsp.Monitor.Missing")).empty());
    EXPECT_TRUE(root.valueForKeyPath(String("dsp.Nothing.Gain")).empty());
}

TEST(KeyValueCoding, PathStopsSoftlyAtAnythingButAKeyValueCodingPointer) {
    MapContainer root;
    MapContainer sub;
    sub.values[String("x")] = 1;
    root.values[String("number")] = 3;
    // Has the right type but points nowhere, so the type check alone would not be enough to keep
    // the walk from following it.
    root.values[String("null")] = static_cast<KeyValueCoding*>(nullptr);
    root.values[String("derived")] = &sub; // a MapContainer*, not a KeyValueCoding*

    for (const char* path : {"number.x", "null.x", "derived.x", "absent.x"})
        EXPECT_TRUE(root.valueForKeyPath(String(path)).empty()) << path;
}

TEST(KeyValueCoding, LeadingFullStopAsksForTheEmptyKey) {
    MapContainer root;
    MapContainer sub;
    sub.values[String("x")] = 5;
    // ".x" splits into an empty key and "x": root is asked once, for the empty key, and sub then
    // answers 5.
    root.values[String("")] = static_cast<KeyValueCoding*>(&sub);
    EXPECT_EQ(heldInt(root.valueForKeyPath(String(".x"))), 5);
    ASSERT_EQ(root.asked.size(), 1u);
    EXPECT_TRUE(root.asked[0].isEmpty());
}

TEST(KeyValueCoding, ContainerMayTakeTheRestOfThePathAsOneKey) {
    MapContainer root;
    WholeKeyContainer holder;
    holder.values[String("Monitor.Out Gain")] = 7;
    // A decoy: had the path been split again at the full stop, the holder would have been asked
    // for "Monitor", and the log below would show it.
    holder.values[String("Monitor")] = 99;
    root.values[String("dsp")] = static_cast<KeyValueCoding*>(&holder);

    EXPECT_EQ(heldInt(root.valueForKeyPath(String("dsp.Monitor.Out Gain"))), 7);
    EXPECT_TRUE(root.valueForKeyPath(String("dsp.Monitor.Other")).empty());
    EXPECT_EQ(holder.asked, (std::vector<String>{String("Monitor.Out Gain"), String("Monitor.Other")}));
}

} // namespace
