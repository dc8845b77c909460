// The developer console's parameter list text of a DSP set, and the loop
// that stops at the first failing step.

#include "dsp/FakeElementHost.h"
#include "dsp/SpecElement.h"

#include "dsp/dispatcher/ElementDispatcher.h"
#include "dsp/set/DSPSetImpl.h"
#include "kvbase/util/FileError.h"
#include "kvbase/util/ForEachUntilError.h"
#include "plugincore/ParamListText.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using DSPTest::FakeElementHost;

constexpr std::uint32_t kSession = DSPTest::kSessionParam;
constexpr std::uint32_t kConfig = DSPTest::kConfigParam;
constexpr std::uint32_t kNotSaved = DSPTest::kNotSavedParam;

using DSPTest::ParamSpec;
using ListElement = DSPTest::SpecElement;

// Serves as a concrete set that starts empty, so each test decides which elements it holds and in
// which order they were added.
class ListSet : public DSP::DSPSetImpl {
public:
    using DSP::DSPSetImpl::DSPSetImpl;
    void Prepare(float, unsigned) override {}

    // Key and element name are passed separately so that a test can make them differ. The new
    // element gets the host the set was built with.
    void Add(const std::string& key, const std::string& elementName, const std::vector<ParamSpec>& specs) {
        AddElement(String(key), std::make_shared<ListElement>(GetElementHost(), String(elementName), specs));
    }
};

// Builds the string from the byte range, so its length comes from the vector and not from a
// terminating zero.
std::string textOf(DSP::DSPSetBase& set) {
    const std::vector<std::uint8_t> bytes = DSP::paramListText(set);
    return std::string(bytes.begin(), bytes.end());
}

class ParamListText : public ::testing::Test {
protected:
    // The body runs after both members are constructed, so processing is stopped before any test
    // adds an element.
    ParamListText() { host.StopProcessing(); }

    // Must stay declared before the set, which is constructed with its address and is destroyed
    // first.
    FakeElementHost host;
    ListSet set{&host};
};

// Insertion order is deliberately not the expected order: Monitor goes in before Analyser, and
// Level before Enabled, yet the text is sorted on both. Window and Scratch carry the other two
// flags and must not appear.
TEST_F(ParamListText, ListsTheSessionParametersInKeyThenNameOrder) {
    set.Add("Monitor", "Monitor",
            {{"Level", 'f', kSession}, {"Enabled", 'b', kSession}, {"Mode", 'e', kSession}});
    set.Add("Analyser", "Other",
            {{"Window", 'f', kConfig}, {"Bands", 'e', kSession}, {"Scratch", 'f', kNotSaved}});
    EXPECT_EQ(textOf(set), "Analyser: Bands\tAnalyser\tBands\r\n"
                           "Monitor: Enabled\tMonitor\tEnabled\r\n"
                           "Monitor: Level\tMonitor\tLevel\r\n"
                           "Monitor: Mode\tMonitor\tMode\r\n");
}

TEST_F(ParamListText, UsesTheElementsKeyNotItsName) {
    set.Add("Second", "Monitor", {{"Level", 'f', kSession}});
    EXPECT_EQ(textOf(set), "Second: Level\tSecond\tLevel\r\n");
}

// Covers two ways to get no text: a set with no elements, then one whose elements hold no session
// parameter, including an element with no parameters at all.
TEST_F(ParamListText, IsEmptyWithoutSessionParameters) {
    EXPECT_TRUE(DSP::paramListText(set).empty()) << "no elements";
    set.Add("Prefs", "Prefs", {{"Remember", 'b', kConfig}, {"Scratch", 'f', kNotSaved}});
    set.Add("Bare", "Bare", {});
    EXPECT_TRUE(DSP::paramListText(set).empty());
}

// Tabs and line breaks come through unescaped, although the format also uses them as separators.
// The name "%2 and %1" would come out changed if the line were built by replacing numbered
// placeholders one after another.
TEST_F(ParamListText, TakesKeysAndNamesAsTheyAre) {
    set.Add("K%1", "K",
            {{"Tab\there", 'f', kSession}, {"Line\r\nbreak", 'b', kSession}, {"%2 and %1", 'e', kSession}});
    EXPECT_EQ(textOf(set), "K%1: %2 and %1\tK%1\t%2 and %1\r\n"
                           "K%1: Line\r\nbreak\tK%1\tLine\r\nbreak\r\n"
                           "K%1: Tab\there\tK%1\tTab\there\r\n");
}

// forEachUntilError: a step that records what it saw and fails on one item.
struct Recorder {
    std::vector<std::string> seen;
    std::string failOn;

    Util::Result<int> operator()(const String& item) {
        // Recorded before the failure check, so the failing item also shows up in the list.
        seen.push_back(item.toStdString());
        if (item.toStdString() == failOn)
            return Util::FileError(7, "Cannot read the item", item);
        return static_cast<int>(seen.size());
    }
};

TEST(ForEachUntilError, StopsAtTheFirstFailureWithItsError) {
    const std::vector<String> items{String("a"), String("b"), String("c")};
    Recorder recorder;
    recorder.failOn = "b";
    // Passed by reference because a copied recorder would leave this one's list empty.
    const Util::Result<> result = Util::forEachUntilError(items.begin(), items.end(), std::ref(recorder));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"a", "b"})) << "the third item is never processed";
    EXPECT_EQ(result.error().code(), 7);
    EXPECT_EQ(result.error().path(), String("b"));
    EXPECT_EQ(result.error().message(), String("Cannot read the item"));
}

TEST(ForEachUntilError, SucceedsWhenEveryStepDoesOrThereIsNothingToDo) {
    const std::vector<String> items{String("a"), String("b"), String("c")};
    Recorder recorder;
    EXPECT_TRUE(Util::forEachUntilError(items.begin(), items.end(), std::ref(recorder)).ok());
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"a", "b", "c"}));

    Recorder untouched;
    const std::vector<String> none;
    // An empty range counts as success, and the step is not called.
    EXPECT_TRUE(Util::forEachUntilError(none.begin(), none.end(), std::ref(untouched)).ok());
    EXPECT_TRUE(untouched.seen.empty());

    Recorder first;
    first.failOn = "a";
    EXPECT_FALSE(Util::forEachUntilError(items.begin(), items.end(), std::ref(first)).ok());
    EXPECT_EQ(first.seen.size(), 1u);
}

} // namespace
