/*
 * Turns the automation callbacks of a dialog into strings and compares the resulting list with
 * what the dialog should report. The fixture resets the global TestAutomation state, installs a
 * starter that creates the listener and then enables automation, so that events from the code
 * under test land in the fixture's vector.
 */
#include "Canvas/UI/Native/dialogs/DialogLogRecord.h"
#include "Canvas/UI/Native/dialogs/MessageBoxes.h"
#include "Canvas/UI/TestAutomation.h"
#include "kvbase/util/ScopeExit.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// What test automation learns of a modal dialog: that it appeared, and
// what its dismissal says.
namespace {

class DialogListener : public TestAutomation::Listener {
public:
    // Keeps a reference, so the vector must outlive the listener.
    explicit DialogListener(std::vector<std::string>& log)
        : m_log(log) {}
    void poll() override {}
    void reportDialog(const String& caption, const String& text) override {
        m_log.push_back("shown " + caption.toStdString() + "|" + text.toStdString());
    }
    String logEvent(const String& category, const String& text, std::uint32_t value) override {
        m_log.push_back(category.toStdString() + "|" + text.toStdString() + "|" + std::to_string(value));
        return text;
    }
    // Window events are dropped so that comparisons of the whole list see dialog entries alone.
    void reportWindowEvent(const String&, const String&, const String&) override {}

private:
    std::vector<std::string>& m_log;
};

class DialogLogRecordTest : public ::testing::Test {
protected:
    DialogLogRecordTest() {
        TestAutomation::reset();
        TestAutomation::setServerStarter(
            [this](const String&) { return std::make_unique<DialogListener>(events); });
        TestAutomation::enable("PLG:Dialogs");
    }
    // The body runs before the events member is destroyed, while the starter and the listener may
    // still refer to it.
    ~DialogLogRecordTest() override { TestAutomation::reset(); }

    std::vector<std::string> events;
};

TEST_F(DialogLogRecordTest, TheDialogIsReportedAsItAppearsAndItsTextOrCaptionAsItGoes) {
    struct Case {
        const char* caption;
        const char* text;
        const char* dismissal;
    };
    // With an empty text the dismissal falls back to the caption, as the second case expects.
    const Case cases[] = {
        {"Params Dumped!", "Written to the desktop.", "DLOG Dismissed|Written to the desktop.|0"},
        {"Save Screenshot", "", "DLOG Dismissed|Save Screenshot|0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        events.clear();
        {
            // The inner block ends the record's life: its destruction adds the dismissal entry
            // checked below.
            const UI::Native::DialogLogRecord record{String(c.caption), String(c.text)};
            EXPECT_EQ(events, std::vector<std::string>{"shown " + std::string(c.caption) + "|" + c.text});
            EXPECT_EQ(record.dismissalText(), String(*c.text ? c.text : c.caption));
        }
        EXPECT_EQ(events.back(), c.dismissal);
    }
}

// A box answered by a script is still reported around its answer.
TEST_F(DialogLogRecordTest, AMessageBoxIsRecordedAroundItsAnswer) {
    std::vector<std::string> atAnswer;
    UI::Native::setMessageBoxScript([&](const UI::Native::MessageBoxRequest&) -> std::optional<std::int32_t> {
        // A snapshot taken while the box waits for its answer shows that the dismissal is not yet
        // logged.
        atAnswer = events;
        return UI::Native::AnswerYes;
    });
    // Clears the global script before atAnswer, which the script captures by reference, goes out
    // of scope.
    Util::ScopeExit unscript([] { UI::Native::setMessageBoxScript({}); });
    EXPECT_TRUE(UI::Native::askYesNo(0, String("Confirm Overwrite"), String("Replace it?"), true, false,
                                     UI::Native::MessageIcon::Question));
    EXPECT_EQ(atAnswer, std::vector<std::string>{"shown Confirm Overwrite|Replace it?"});
    EXPECT_EQ(events, (std::vector<std::string>{"shown Confirm Overwrite|Replace it?",
                                                "DLOG Dismissed|Replace it?|0"}));
}

} // namespace
