// The parameter commands: their arguments, the reports they put on the
// clipboard, the values they set and the result boxes.

#include "ConsoleFixture.h"

#include "console/ParamCommandArgs.h"
#include "console/ParamRandomizationVisitor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

using ::testing::ElementsAre;

namespace {

using ConsoleCommand::ParamCommandArgs;

TEST(ParamCommandArgs, ParsesTheCommandAndItsWords) {
    struct Case {
        const char* line;
        // As the table below shows: 0 scramble, 1 default, 2 comptodefault, 3 comptoseed, 4
        // snapshot. A first word that is none of these parses as a snapshot.
        int kind;
        // 0 is session, 1 config, 2 all; without a filter word it is session.
        int filter;
        bool setValues;
        bool nonDefault;
        std::uint32_t repetitions;
        // An invalid value means that the line gives no seed.
        checked_value<std::uint32_t> seed;
    };
    // When words of one sort repeat, the last one counts: "config session" ends at session,
    // "99999999999x 2x" at 2 and "3 4" at seed 4. Words that fit nothing are passed over, so bx
    // changes nothing, and -3 and 4294967296 are outside 32 unsigned bits and give no seed. Words
    // a command has no use for are dropped as well: comptoseed stays at one repetition despite 3x,
    // and default and snapshot ignore nondefault.
    const Case cases[] = {
        {"scramble", 0, 0, true, false, 1, {}},
        {"SCRAMBLE 42", 0, 0, true, false, 1, 42u},
        {"scramble  all   nondefault 7 ", 0, 2, true, true, 1, 7u},
        {"scramble config session", 0, 0, true, false, 1, {}},
        {"scramble 5x", 0, 0, true, false, 5, {}},
        {"scramble 1000x", 0, 0, true, false, 1000, {}},
        {"scramble 99999999999x 2x", 0, 0, true, false, 2, {}},
        {"scramble 1x 9", 0, 0, true, false, 1, 9u},
        {"scramble 0x 9", 0, 0, true, false, 0, 9u},
        {"scramble bx 3 4", 0, 0, true, false, 1, 4u},
        {"scramble +3", 0, 0, true, false, 1, 3u},
        {"scramble -3 4294967296", 0, 0, true, false, 1, {}},
        {"default config nondefault", 1, 1, true, false, 1, {}},
        {"comptodefault all", 2, 2, false, false, 1, {}},
        {"comptoseed nondefault 12 3x", 3, 0, false, true, 1, 12u},
        {"snapshot 7", 4, 0, false, false, 1, 7u},
        {"snapshot nondefault", 4, 0, false, false, 1, {}},
        {"anything else 8", 4, 0, false, false, 1, 8u},
    };
    for (const Case& c : cases) {
        const ParamCommandArgs args = ParamCommandArgs::parse(c.line);
        ASSERT_TRUE(args.ok) << c.line;
        EXPECT_EQ(args.kind, c.kind) << c.line;
        EXPECT_EQ(args.filter, c.filter) << c.line;
        EXPECT_EQ(args.setValues, c.setValues) << c.line;
        EXPECT_EQ(args.nonDefault, c.nonDefault) << c.line;
        EXPECT_EQ(args.repetitions, c.repetitions) << c.line;
        EXPECT_EQ(args.hasSeed, c.seed.valid) << c.line;
        // Without an expected seed the content of the field is left open and not compared.
        if (c.seed.valid) {
            EXPECT_EQ(args.seed, c.seed.value) << c.line;
        }
    }
}

TEST(ParamCommandArgs, RefusesAComparisonWithoutSeedAndASeedWithRepetitions) {
    struct Case {
        const char* line;
        int code;
        // Null where an earlier row has already checked the text for the same code.
        const char* message;
    };
    // The count is judged by its last word, so "2x 99999999999x" is refused although "99999999999x
    // 2x" parses. 4294967296 is one more than 32 bits hold; wrapped round it would become 0, which
    // is an accepted count, so the row makes sure it is refused as too large. Seed and repetitions
    // clash in either order.
    const Case cases[] = {
        {"comptoseed", 1,
         "When comparing to a seed, a random seed must be given. We have a seed need that you need to feed, "
         "agreed?"},
        {"comptoseed all 2x", 1, nullptr},
        {"scramble 5 2x", 2,
         "When scrambling params with more than one repetition, don't provide a seed. Your seed greed cannot "
         "proceed!"},
        {"scramble 3x 1", 2, nullptr},
        {"scramble 4294967295x", 3,
         "When scrambling params, ask for at most 1000 repetitions. That repeat feat would take too long to "
         "complete!"},
        {"scramble 1001x", 3, nullptr},
        {"scramble all +4294967296x", 3, nullptr},
        {"scramble 2x 99999999999x", 3, nullptr},
    };
    for (const Case& c : cases) {
        const ParamCommandArgs args = ParamCommandArgs::parse(c.line);
        ASSERT_FALSE(args.ok) << c.line;
        // An ASSERT, because the checks below dereference the optional.
        ASSERT_TRUE(args.error.has_value());
        EXPECT_EQ(args.error->code(), c.code) << c.line;
        EXPECT_EQ(args.error->domain(), "ConsoleCommand::ParseCommandParamArgsError");
        if (c.message) {
            EXPECT_EQ(args.error->message(), c.message);
        }
    }
}

// Equal to ParamSpec's default of 0, so such a parameter keeps its registered info, which the
// reports show as "param".
constexpr std::uint32_t kParam = 0;
constexpr std::uint32_t kConfig = 1;
constexpr std::uint32_t kNone = 2;

class ParamCommand : public ConsoleTest::ConsoleFixture {
protected:
    // The set is a member of this class and is built after the base fixture with its delegate and
    // manager, so the pointer can be filled in only here.
    ParamCommand() {
        host.StopProcessing();
        delegate.set = &set;
    }

    // The report's rows without its two header lines, each split at tabs.
    std::vector<std::vector<std::string>> rows() const {
        std::vector<std::vector<std::string>> result;
        std::istringstream lines(clipboardText());
        std::string line;
        int number = 0;
        while (std::getline(lines, line)) {
            if (++number <= 2)
                continue;
            std::vector<std::string> cells;
            std::istringstream fields(line);
            std::string cell;
            while (std::getline(fields, cell, '\t'))
                cells.push_back(cell);
            result.push_back(cells);
        }
        return result;
    }

    // One column of every row.
    std::vector<std::string> column(int index) const {
        // The clipboard is parsed afresh on each call, so the column belongs to the latest report.
        // A short row gives <missing> instead of a read past its end.
        std::vector<std::string> cells;
        for (const auto& row : rows())
            cells.push_back(row.size() > static_cast<std::size_t>(index) ? row[index] : "<missing>");
        return cells;
    }

    // The result box the command queued, once the loop has shown it.
    ConsoleTest::Box result() {
        // Earlier boxes are dropped first, so the one box expected is the one this turn of the
        // loop shows. With none, the count fails and an empty Box comes back, which lets the
        // caller's checks go on.
        boxes.clear();
        runLoop();
        EXPECT_EQ(boxes.size(), 1u);
        return boxes.empty() ? ConsoleTest::Box{} : boxes.back();
    }

    // Declared before the set, which takes its address and has to be destroyed first.
    DSPTest::FakeElementHost host;
    ConsoleTest::ParamSet set{&host};
};

// The indices follow the tabs of the report's header line. kMatchSeed is 12, so a complete row has
// 13 cells.
enum Column {
    kElement,
    kType,
    kName,
    kSerialization,
    kMin,
    kMax,
    kDefault,
    kOld,
    kNew,
    kChange,
    kEqualDefault,
    kSeedValue,
    kMatchSeed
};

TEST_F(ParamCommand, SnapshotDescribesTheIncludedParametersAndChangesNothing) {
    // Monitor is added first, yet Analyser comes first in the report, which is ordered by element
    // name. Scratch and Remember are there to be left out by the session filter.
    set.add("Monitor", {{"Monitor State", 'e', kParam, 0, 3, 0}, {"Scratch", 'f', kNone}});
    set.add("Analyser", {{"Gain", 'f', kParam, -1.5f, 2.0f, 0.25f}, {"Remember", 'b', kConfig}});
    manager.execute("snapshot 7");
    const std::string text = clipboardText();
    // rfind with a start position of 0 can match at the very beginning and nowhere else, so a
    // result of 0 means that the text starts with these two lines.
    EXPECT_EQ(
        text.rfind("Param snapshot\tFilter = session\tRandom seed = 7\n"
                   "Element Name\tParam Type\tParam Name\tSerialization Type\tMin Value\tMax Value\tDefault "
                   "Value\tOriginal Value\tNew Value\tChange?\tEqual Default?\tSeed Value\tMatch Seed?\n",
                   0),
        0u)
        << text;
    const auto table = rows();
    ASSERT_EQ(table.size(), 2u) << text;
    // kNew + 3 is 11, so columns 0 to 10 are compared, up to Equal Default?. The two seed columns
    // after them depend on the draw and are left out.
    EXPECT_THAT(std::vector<std::string>(table[0].begin(), table[0].begin() + kNew + 3),
                ElementsAre("Analyser", "float", "Gain", "param", "-1.500000", "2.000000", "0.250000",
                            "0.250000", "0.250000", "0", "1"));
    EXPECT_THAT(std::vector<std::string>(table[1].begin(), table[1].begin() + kNew + 3),
                ElementsAre("Monitor", "enum", "Monitor State", "param", "0", "3", "0", "0", "0", "0", "1"));
    EXPECT_TRUE(delegate.calls.empty()) << "nothing was set";
    const ConsoleTest::Box box = result();
    EXPECT_EQ(box.caption, "Param Snapshot");
    EXPECT_EQ(box.text, "Paste into Excel to see a snapshot of params.");
    EXPECT_EQ(box.icon, UI::Native::MessageIcon::None);
}

TEST_F(ParamCommand, FiltersSelectParametersBySerialization) {
    set.add("E",
            {{"Saved", 'f', kParam}, {"Pref", 'b', kConfig}, {"Odd", 'e', 7, 0, 2, 0}, {"Temp", 'f', kNone}});
    struct Case {
        const char* line;
        std::vector<std::string> names;
        std::vector<std::string> kinds;
    };
    // Odd has serialization 7, which is none of the three constants: it is reported as config and
    // taken by the config and all filters. Temp is not saved and appears under no filter, not even
    // all.
    const Case cases[] = {
        {"snapshot", {"Saved"}, {"param"}},
        {"snapshot session", {"Saved"}, {"param"}},
        {"snapshot config", {"Odd", "Pref"}, {"config", "config"}},
        {"snapshot all", {"Odd", "Pref", "Saved"}, {"config", "config", "param"}},
    };
    for (const Case& c : cases) {
        manager.execute(c.line);
        EXPECT_EQ(column(kName), c.names) << c.line;
        EXPECT_EQ(column(kSerialization), c.kinds) << c.line;
        // Shows the box this command queued, so that none is left waiting when the next command
        // runs.
        runLoop();
    }
}

TEST_F(ParamCommand, ScrambleWithASeedIsRepeatableAndComparesWithThatSeed) {
    // Fixed has the range 2 to 2 and can take no other value; it is the one the comparison below
    // counts as matching in any case. Pref is a config parameter, so the columns have four
    // entries, not five.
    ConsoleTest::ParamElement& element = set.add("Monitor", {{"Level", 'f', kParam, 0, 10, 5},
                                                             {"On", 'b', kParam, 0, 1, 0},
                                                             {"Mode", 'e', kParam, 0, 3, 0},
                                                             {"Fixed", 'f', kParam, 2, 2, 2},
                                                             {"Pref", 'f', kConfig, 0, 1, 0.5f}});
    // Begin and end may already have been called while the element was set up, so the checks below
    // use the growth since this point.
    const int begunBefore = element.begun;
    const int endedBefore = element.ended;
    manager.execute("scramble 42");
    const std::vector<std::string> firstValues = column(kNew);
    const std::vector<std::string> seedValues = column(kSeedValue);
    EXPECT_EQ(firstValues, seedValues);
    EXPECT_THAT(column(kMatchSeed), ElementsAre("1", "1", "1", "1"));
    EXPECT_GT(element.begun, begunBefore) << "the walk stands between begin and end";
    EXPECT_EQ(element.ended - endedBefore, element.begun - begunBefore);
    // One notice for the whole walk, not one per parameter.
    EXPECT_THAT(delegate.calls, ElementsAre("paramsChanged"));
    ConsoleTest::Box box = result();
    EXPECT_EQ(box.caption, "Param Scramble");
    EXPECT_EQ(box.text, "Scrambled params successfully. Paste into Excel for details.");

    manager.execute("scramble 42");
    EXPECT_EQ(column(kNew), firstValues);
    EXPECT_THAT(column(kChange), ElementsAre("0", "0", "0", "0")) << "the same seed sets the same values";
    runLoop();

    // The comparison draws the values of seed 42 again but sets nothing, so the new value column
    // still holds what the scramble left.
    manager.execute("comptoseed 42");
    EXPECT_EQ(column(kNew), firstValues);
    EXPECT_EQ(column(kSeedValue), seedValues);
    box = result();
    EXPECT_EQ(box.caption, "Param Comp To Seed");
    EXPECT_EQ(box.text,
              "4 of 4 params match random values for the given seed (1 have a range that only allows "
              "a single value, so they'll always match). Paste into Excel for details.");

    // With seed 43 it is enough that one of Level, On and Mode draws another value; Fixed matches
    // as before.
    manager.execute("comptoseed 43");
    box = result();
    EXPECT_NE(box.text.find("First mismatch: Element Monitor "), std::string::npos) << box.text;
}

TEST_F(ParamCommand, DefaultThenCompareToDefaultMatchesEverything) {
    set.add("A", {{"Level", 'f', kParam, 0, 10, 5}, {"On", 'b', kParam, 0, 1, 1}});
    set.add("B", {{"Mode", 'e', kParam, 1, 4, 2}});
    // With nondefault all three values leave their defaults, which is what makes the count of the
    // next comparison exactly 0 of 3.
    manager.execute("scramble nondefault 9");
    EXPECT_THAT(column(kEqualDefault), ElementsAre("0", "0", "0"));
    runLoop();

    manager.execute("comptodefault");
    ConsoleTest::Box box = result();
    EXPECT_EQ(box.caption, "Param Comp To Defaults");
    // Compared as a prefix, because the rest of the text names the drawn value. A is walked before
    // B, so the first mismatch is in A.
    EXPECT_EQ(box.text.rfind("0 of 3 params match their default values (0 have a range that only allow the "
                             "default value). First mismatch: Element A ",
                             0),
              0u)
        << box.text;

    manager.execute("default");
    EXPECT_THAT(column(kNew), ElementsAre("5.000000", "1", "2"));
    EXPECT_EQ(result().caption, "Param Set Defaults");
    manager.execute("comptodefault");
    box = result();
    EXPECT_EQ(box.text,
              "3 of 3 params match their default values (0 have a range that only allow the default "
              "value). Paste into Excel for details.");
}

TEST_F(ParamCommand, NonDefaultDrawsMoveOffTheDefault) {
    // A single-value range cannot move: its seed value is its one value.
    set.add("E", {{"Fixed", 'f', kParam, 3, 3, 3},
                  {"Flag", 'b', kParam, 0, 1, 0},
                  {"Two", 'e', kParam, 0, 1, 0},
                  {"Wide", 'f', kParam, 0, 1, 0}});
    // Flag and Two have a single value besides their default, so 1 is the one right result. A
    // plain draw would give the default about half the time, and twenty seeds in a row would
    // hardly miss that.
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        manager.execute(String("scramble nondefault ") + String::number(seed));
        const std::vector<std::string> values = column(kNew);
        ASSERT_EQ(values.size(), 4u);
        EXPECT_EQ(values[0], "3.000000");
        EXPECT_EQ(values[1], "1") << seed;
        EXPECT_EQ(values[2], "1") << seed;
        EXPECT_NE(values[3], "0.000000") << seed;
        runLoop();
    }
}

TEST_F(ParamCommand, RepetitionsRunOneAfterAnotherAndReportOnce) {
    set.add("E", {{"Level", 'f', kParam, 0, 10, 5}});
    // No seed is given, as a seed together with more than one repetition is refused.
    manager.execute("scramble nondefault 3x");
    EXPECT_THAT(delegate.calls, ElementsAre("paramsChanged", "paramsChanged", "paramsChanged"));
    const ConsoleTest::Box box = result();
    EXPECT_EQ(box.text,
              "Scrambled params to non-default values 3 times successfully. Paste into Excel for details.");

    delegate.calls.clear();
    boxes.clear();
    Util::Clipboard::setData(0, {}, {}, "kept");
    // A seed is accepted here because the count is not above one. With zero rounds nothing is
    // drawn, so neither the clipboard nor the delegate is touched.
    manager.execute("scramble 0x 5");
    EXPECT_TRUE(delegate.calls.empty());
    EXPECT_EQ(clipboardText(), "kept");
    runLoop();
    EXPECT_TRUE(boxes.empty()) << "no repetition, no result";
}

TEST_F(ParamCommand, BadArgumentsShowTheErrorAndTouchNothing) {
    set.add("E", {{"Level", 'f', kParam, 0, 10, 5}});
    Util::Clipboard::setData(0, {}, {}, "kept");
    for (const char* line : {"comptoseed", "scramble 5 2x", "scramble 1001x"}) {
        boxes.clear();
        manager.execute(line);
        // An error box comes up within execute itself, so it is counted without running the loop,
        // unlike a result box.
        ASSERT_EQ(boxes.size(), 1u) << line;
        EXPECT_EQ(boxes[0].caption, "Error");
        EXPECT_EQ(boxes[0].icon, UI::Native::MessageIcon::None);
        EXPECT_EQ(boxes[0].text, ParamCommandArgs::parse(line).error->message().toStdString());
    }
    EXPECT_EQ(clipboardText(), "kept");
    EXPECT_TRUE(delegate.calls.empty());
}

TEST_F(ParamCommand, WithNothingIncludedTheReportIsItsHeaderAndTheCountsAreZero) {
    set.add("E", {{"Temp", 'f', kNone}});
    // The seed plays no part in a comparison with defaults but still appears in the title line.
    // With 0 of 0 there is no mismatch to name, so that sentence is absent.
    manager.execute("comptodefault 5");
    EXPECT_EQ(clipboardText(),
              "Param snapshot\tFilter = session\tRandom seed = 5\n"
              "Element Name\tParam Type\tParam Name\tSerialization Type\tMin Value\tMax Value\t"
              "Default Value\tOriginal Value\tNew Value\tChange?\tEqual Default?\tSeed Value\t"
              "Match Seed?\n");
    EXPECT_EQ(result().text,
              "0 of 0 params match their default values (0 have a range that only allow the default "
              "value). Paste into Excel for details.");
}

TEST_F(ParamCommand, NamesWithPlaceholdersAreReportedAsWritten) {
    // If the texts were filled in one placeholder after another, a %1 or %2 inside a name already
    // inserted would be replaced too.
    set.add("%2 el", {{"%1 p", 'f', kParam, 0, 10, 5}});
    manager.execute("scramble nondefault 4");
    EXPECT_THAT(column(kElement), ElementsAre("%2 el"));
    EXPECT_THAT(column(kName), ElementsAre("%1 p"));
    runLoop();
    manager.execute("comptodefault");
    EXPECT_NE(result().text.find("First mismatch: Element %2 el float param %1 p value "), std::string::npos);
}

// Draws chosen by the test, in order.
class QueuedDraws : public ParamRandomizationVisitor::RandGeneratorDelegate {
public:
    // The base class needs a seed, but next is overridden here and takes nothing from it.
    explicit QueuedDraws(std::vector<float> draws)
        : RandGeneratorDelegate(checked_value<std::uint32_t>(0u))
        , m_draws(std::move(draws)) {}
    // After the last draw it starts over, so a single queued value answers any number of calls.
    // With an empty queue, at() throws before the modulo could divide by zero.
    float next() override {
        const float draw = m_draws.at(m_next);
        m_next = (m_next + 1) % m_draws.size();
        return draw;
    }

private:
    std::vector<float> m_draws;
    std::size_t m_next = 0;
};

TEST_F(ParamCommand, EnumDrawsRoundHalvesAwayFromZero) {
    ConsoleTest::ParamElement& element = set.add("E", {{"Mode", 'e', kParam, 0, 2, 0}});
    struct Case {
        float draw;
        unsigned int value;
    };
    // A draw is scaled to the range 0 to 2 and then rounded: 0.25 becomes 0.5 and gives 1, 0.75
    // becomes 1.5 and gives 2, while 0.2499 becomes 0.4998 and gives 0. Rounding halves to even
    // would give 0 for 0.25.
    const Case cases[] = {{0.0f, 0}, {0.2499f, 0}, {0.25f, 1}, {0.7499f, 1}, {0.75f, 2}, {0.9999f, 2}};
    for (const Case& c : cases) {
        String report;
        String firstDefault;
        String firstSeed;
        // New for each case, which is why exactly one match is expected at the end.
        ParamRandomizationVisitor::Counters counters;
        ParamRandomizationVisitor::Options options;
        options.setValues = true;
        options.randomize = true;
        options.sessionOnly = true;
        ParamRandomizationVisitor visitor(std::make_shared<QueuedDraws>(std::vector<float>{c.draw}), report,
                                          firstDefault, firstSeed, counters, "E", options);
        // The element is visited directly, without command or clipboard, so the report holds one
        // row and no header.
        element.VisitParams(visitor);
        const std::vector<String> cells = report.split('\t');
        ASSERT_EQ(cells.size(), 13u) << report.toStdString();
        EXPECT_EQ(cells[kSeedValue], String::number(c.value)) << c.draw;
        EXPECT_EQ(element.GetEnumParamValue(1, "Mode"), c.value) << c.draw;
        EXPECT_EQ(counters.matchSeed, 1u);
    }
}

} // namespace
