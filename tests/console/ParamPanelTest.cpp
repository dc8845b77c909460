/*
 * Checks a panel that lists the parameters of a DSP set with serialization, host order, host name
 * and preset category, and that exports the table to a file. ParamPanelTest drives it through
 * button signals and text entries, whose answers have to be queued before the double click that
 * opens them, and then reads rows, list and difference count. ParamPanelExportTest scripts the
 * file dialog and the message boxes over a temporary folder and looks at what ends up on disk,
 * with links, FIFOs and failing writes among the cases.
 */
#include "ParamPanelFixture.h"
#include "support/FileText.h"
#include "support/ScopedUmask.h"
#include "support/UnprivilegedUser.h"

#include "Canvas/UI/Design/ShownLayout.h"
#include "Canvas/UI/Native/dialogs/FileDialogs.h"
#include "Canvas/UI/Native/dialogs/MessageBoxes.h"
#include "Canvas/UI/Widgets/buttons/SimplePushButton.h"
#include "Canvas/UI/Widgets/display/MultiText.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/lists/ListBox.h"
#include "Canvas/UI/Widgets/lists/SimpleComboBox.h"
#include "Canvas/UI/Widgets/scrolling/ScrollView.h"

#include "support/FifoInPlace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using ConsoleTest::kPanelConfig;
using ConsoleTest::kPanelNotSaved;
using ConsoleTest::kPanelSession;
using ::testing::ElementsAre;

// In the checks below, green marks a value that differs from the registered one; grey and black
// are the colors of unchanged parts.
constexpr std::uint32_t kGreen = 0xFF40FF40u;
constexpr std::uint32_t kGrey = 0xFF888888u;
constexpr std::uint32_t kBlack = 0xFF000000u;
// A category box is orange while it stands at < empty > and white at a named category; its border
// tells separately whether the choice was changed.
constexpr std::uint32_t kOrange = 0xFFB04000u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

class ParamPanelTest : public ConsoleTest::ParamPanelFixture {
protected:
    // Four session parameters, three of them automatable in host order
    // Gain (1), Mode (2), Pan (3); a config parameter that still takes an
    // order (4); an unsaved one; a second element with extra bytes.
    void buildMixer(const UI::PresetCategoryProvider* categories = nullptr) {
        makeMixer();
        build(categories);
    }
    // Separate from build, so that a test can make the elements once and build a new panel over
    // them for each case.
    void makeMixer() {
        set.add("Mixer", {{"Gain", 'f', kPanelSession},
                          {"Mode", 'e', kPanelSession},
                          {"Pan", 'f', kPanelSession},
                          {"Mute", 'b', kPanelSession},
                          {"Window", 'f', kPanelConfig},
                          {"Scratch", 'f', kPanelNotSaved}});
        // The flag gives Tone extra bytes, which get a row of their own after its parameter.
        set.add("Tone", {{"Level", 'f', kPanelSession}}, true);
        automate("Mixer", "Gain", "Gain");
        automate("Mixer", "Mode", "Mode");
        automate("Mixer", "Pan", "Pan");
        automate("Mixer", "Window", "Window");
    }

    // Rows in identifier order: Gain 0, Mode 1, Mute 2, Pan 3, Scratch 4,
    // Window 5, Level 6, Tone's extra bytes 7.
    static constexpr std::size_t kGain = 0, kMode = 1, kMute = 2, kPan = 3, kScratch = 4, kWindow = 5,
                                 kLevel = 6, kToneBytes = 7;

    void typeNext(const char* text) { platform->textEntryAnswers.push_back(String(text)); }
};

TEST_F(ParamPanelTest, BuildsOneRowPerParameterAndOneForExtraBytes) {
    buildMixer();
    const auto& rows = panel->rows();
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(panel->getName(), "Param Panel");
    EXPECT_EQ(panel->width(), 690);
    EXPECT_EQ(panel->height(), 510);
    // Six parameters of Mixer, one of Tone and the extra bytes of Tone.
    EXPECT_EQ(panel->scrollView().childCount(), 8u);

    struct Expected {
        const char* window;
        const char* element;
        const char* param;
        const char* type;
        const char* serialization;
        const char* order;
        const char* name;
    };
    // Rows are sorted by identifier, while the order numbers follow the sequence of the automate
    // calls. Window is therefore row 5 with order 4, and Mute, between Mode and Pan, has neither
    // order nor name.
    const Expected expected[] = {
        {"Param 0 Window", "Mixer", "Gain", "Float", "Session", "1", "Gain"},
        {"Param 1 Window", "Mixer", "Mode", "Enum", "Session", "2", "Mode"},
        {"Param 2 Window", "Mixer", "Mute", "Bool", "Session", "", ""},
        {"Param 3 Window", "Mixer", "Pan", "Float", "Session", "3", "Pan"},
        {"Param 4 Window", "Mixer", "Scratch", "Float", "None", "", ""},
        {"Param 5 Window", "Mixer", "Window", "Float", "Config File", "4", "Window"},
        {"Param 6 Window", "Tone", "Level", "Float", "Session", "", ""},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const UI::ParamPanelRow& row = rows[i];
        EXPECT_EQ(row.window->getName(), expected[i].window);
        EXPECT_EQ(row.window->width(), 680);
        EXPECT_EQ(row.window->height(), 35);
        // Rows are stacked without gaps, so row 3 starts at 105.
        EXPECT_EQ(panel->scrollView().childPosition(i).y, static_cast<int>(i) * 35);
        EXPECT_EQ(row.elementIdText->text(), expected[i].element);
        EXPECT_EQ(row.paramIdText->text(), expected[i].param);
        EXPECT_EQ(row.typeText->text(), expected[i].type);
        EXPECT_EQ(view(i).serialization, expected[i].serialization);
        EXPECT_EQ(view(i).order, expected[i].order);
        EXPECT_EQ(view(i).name, expected[i].name);
        EXPECT_EQ(row.differences, 0);
    }
    const UI::ParamPanelRow& bytes = rows[kToneBytes];
    EXPECT_TRUE(bytes.isExtraBytes);
    EXPECT_EQ(bytes.window->getName(), "ExtraBytes 7 Window");
    EXPECT_EQ(bytes.typeText->text(), "ExtraBytes");
    // Extra bytes have no serialization or order to edit. Code that loops over all rows has to
    // expect null here.
    EXPECT_EQ(bytes.serializationButton, nullptr);
    EXPECT_EQ(bytes.orderText, nullptr);

    // A config parameter keeps its order, hidden and not listed.
    EXPECT_EQ(panel->automationCount(), 4);
    EXPECT_THAT(listed(), ElementsAre("1  Gain", "2  Mode", "3  Pan"));
    EXPECT_FALSE(view(kWindow).nameShown);
    // The placeholder belongs to session rows without a name. Window is a config parameter, so it
    // shows neither name nor placeholder.
    EXPECT_FALSE(view(kWindow).notAutomatableShown);
    EXPECT_TRUE(view(kMute).notAutomatableShown);
    EXPECT_FALSE(view(kGain).notAutomatableShown);
    EXPECT_EQ(differences(), "");
    EXPECT_EQ(rows[kGain].serializationButton->color(), kGrey);
    EXPECT_EQ(rows[kGain].automationNameText->color(), kBlack);
}

TEST_F(ParamPanelTest, WithoutACategoryProviderEveryBoxHoldsOnlyEmpty) {
    buildMixer();
    // With no names before it, the empty entry is the first and only one.
    EXPECT_EQ(panel->emptyCategoryIndex(), 0u);
    for (const UI::ParamPanelRow& row : panel->rows()) {
        SCOPED_TRACE(row.window->getName().toStdString());
        ASSERT_EQ(row.presetCategoryBox->itemCount(), 1u);
        EXPECT_EQ(row.presetCategoryBox->itemText(0), "< empty >");
        EXPECT_EQ(row.presetCategoryBox->selectedIndex(), checked_value<unsigned int>(0u));
        EXPECT_EQ(row.presetCategoryBox->color(), kOrange);
        EXPECT_EQ(row.presetCategoryBox->borderColor(), kGrey);
    }
}

TEST_F(ParamPanelTest, CategoriesComeFromTheProviderAndOnlySessionRowsHaveOne) {
    ConsoleTest::TableCategories categories;
    categories.names = {String("Tone"), String("Levels")};
    categories.categories = {
        {"Mixer/Gain", "Levels"}, {"Mixer/Window", "Levels"}, {"Mixer/Pan", "Unknown"}, {"Tone", "Tone"}};
    buildMixer(&categories);
    const auto& rows = panel->rows();
    // The names come sorted from a std::set, with the empty entry after them: Levels 0, Tone 1, <
    // empty > 2.
    EXPECT_EQ(panel->emptyCategoryIndex(), 2u);
    EXPECT_EQ(rows[kGain].presetCategoryBox->itemText(0), "Levels");
    EXPECT_EQ(rows[kGain].presetCategoryBox->itemText(2), "< empty >");
    EXPECT_EQ(rows[kGain].registeredCategory, checked_value<unsigned int>(0u));
    EXPECT_EQ(rows[kGain].presetCategoryBox->color(), kWhite);
    // Not a session parameter, or a name the list does not have: none.
    EXPECT_EQ(rows[kWindow].registeredCategory, checked_value<unsigned int>(2u));
    EXPECT_EQ(rows[kPan].registeredCategory, checked_value<unsigned int>(2u));
    EXPECT_EQ(rows[kToneBytes].registeredCategory, checked_value<unsigned int>(1u));

    // Pan goes from < empty > to Tone, so it turns white and gets the green border; the extra
    // bytes below go the opposite way and turn orange.
    rows[kPan].presetCategoryBox->chooseItem(1);
    EXPECT_EQ(rows[kPan].differences, 1);
    EXPECT_EQ(rows[kPan].presetCategoryBox->borderColor(), kGreen);
    EXPECT_EQ(rows[kPan].presetCategoryBox->color(), kWhite);
    rows[kToneBytes].presetCategoryBox->chooseItem(2);
    EXPECT_EQ(rows[kToneBytes].differences, 1);
    EXPECT_EQ(rows[kToneBytes].presetCategoryBox->color(), kOrange);
    EXPECT_EQ(differences(), "2 differences");

    // The fourth column is the serialization as a number: 0 session, 1 config file, 2 none. Then
    // come order, name and category, and a row at < empty > leaves the last cell blank. Window
    // does have order 4 and a name inside the panel, but as a config parameter it is written
    // without them.
    EXPECT_EQ(panel->exportText(), "Mixer\tGain\tFloat\t0\t1\tGain\tLevels\n"
                                   "Mixer\tMode\tEnum\t0\t2\tMode\t\n"
                                   "Mixer\tMute\tBool\t0\t\t\t\n"
                                   "Mixer\tPan\tFloat\t0\t3\tPan\tTone\n"
                                   "Mixer\tScratch\tFloat\t2\t\t\t\n"
                                   "Mixer\tWindow\tFloat\t1\t\t\t\n"
                                   "Tone\tLevel\tFloat\t0\t\t\t\n"
                                   "Tone\t\tExtraBytes\t0\t\t\t\n");
}

// A left click steps forward through Session, Config File and None, a right click steps back, and
// the cycle wraps between None and Session. Leaving Session takes the row out of the order.
TEST_F(ParamPanelTest, SerializationClicksCycleAndMoveTheRowInAndOutOfTheOrder) {
    buildMixer();
    const auto& rows = panel->rows();
    // Left: Session -> Config File; Gain leaves the order, the others close
    // the gap.
    rows[kGain].serializationButton->clicked.emit();
    EXPECT_EQ(view(kGain).serialization, "Config File");
    EXPECT_EQ(view(kGain).order, "");
    EXPECT_FALSE(view(kGain).nameShown);
    EXPECT_EQ(view(kMode).order, "1");
    EXPECT_EQ(view(kPan).order, "2");
    // Window's hidden order closes up as well, from 4 to 3, although the list does not show it.
    EXPECT_EQ(view(kWindow).order, "3");
    EXPECT_EQ(panel->automationCount(), 3);
    EXPECT_THAT(listed(), ElementsAre("1  Mode", "2  Pan"));
    EXPECT_EQ(rows[kGain].serializationButton->color(), kGreen);
    // Gain: serialization; Mode and Pan: order.
    EXPECT_EQ(differences(), "3 differences");

    // Right: Config File -> Session; back at the end of the order.
    rows[kGain].serializationButton->rightClicked.emit();
    EXPECT_EQ(view(kGain).serialization, "Session");
    // Gain does not get its old 1 back; it is appended after Window's hidden 3. That is why the
    // list jumps from 2 to 4.
    EXPECT_EQ(view(kGain).order, "4");
    EXPECT_EQ(panel->automationCount(), 4);
    EXPECT_THAT(listed(), ElementsAre("1  Mode", "2  Pan", "4  Gain"));

    // Right from Session: None. Left twice from None: Session, Config File.
    rows[kMute].serializationButton->rightClicked.emit();
    EXPECT_EQ(view(kMute).serialization, "None");
    EXPECT_FALSE(view(kMute).notAutomatableShown);
    rows[kScratch].serializationButton->clicked.emit();
    EXPECT_EQ(view(kScratch).serialization, "Session");
    EXPECT_TRUE(view(kScratch).notAutomatableShown);
    EXPECT_EQ(panel->automationCount(), 4) << "a session row without a name takes no order";
}

TEST_F(ParamPanelTest, TheOrderEntryMovesTheRowWithinTheHandedOutOrders) {
    makeMixer();
    struct Case {
        const char* typed;               // null: cancelled
        std::vector<std::string> orders; // Gain, Mode, Pan
    };
    // Pan starts at 3 each time. Typing 2 puts it there and pushes Mode from 2 to 3, with Gain
    // left at 1. An x is no number and changes nothing, just like a cancelled entry.
    const Case cases[] = {
        {"0", {"2", "3", "1"}},  // 0 means the first
        {"99", {"1", "2", "4"}}, // past the count: the last (Window's hidden 4 moves up)
        {"2", {"1", "3", "2"}},  {"x", {"1", "2", "3"}}, {nullptr, {"1", "2", "3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "cancelled");
        platform->textEntries.clear();
        // Edits live in the panel, so a new one starts again from the registered orders.
        panel.reset();
        build();
        // Assigned, not appended, so no answer of an earlier case is left in the queue.
        platform->textEntryAnswers = {c.typed ? std::optional<String>(String(c.typed)) : std::nullopt};
        panel->rows()[kPan].orderText->doubleClicked.emit();
        ASSERT_EQ(platform->textEntries.size(), 1u);
        EXPECT_EQ(platform->textEntries[0].initialText, "3");
        EXPECT_EQ(platform->textEntries[0].width, checked_value<int>(40));
        EXPECT_EQ((std::vector<std::string>{view(kGain).order, view(kMode).order, view(kPan).order}),
                  c.orders);
    }
    // A row without an order opens no entry.
    platform->textEntries.clear();
    // Mute has no name and so no order that could be moved.
    panel->rows()[kMute].orderText->doubleClicked.emit();
    EXPECT_TRUE(platform->textEntries.empty());
}

// The entries run a modal loop in which the panel may go (its editor
// closed): what was typed then goes nowhere.
TEST_F(ParamPanelTest, APanelDeletedWhileAnEntryRunsIsLeftAlone) {
    for (const bool order : {true, false}) {
        SCOPED_TRACE(order ? "order" : "name");
        panel.reset();
        buildMixer();
        typeNext("2");
        // The hook runs while the entry is open, that is, inside the double-click handling of the
        // panel it deletes. Whatever follows the entry there may touch neither the panel nor the
        // row.
        platform->whileTextEntryRuns = [this] {
            panel.reset();
        };
        // This reference dangles once the signal returns, so the check after it looks at the panel
        // pointer alone.
        const auto& row = panel->rows()[kPan];
        (order ? row.orderText : row.automationNameText)->doubleClicked.emit();
        platform->whileTextEntryRuns = nullptr;
        EXPECT_EQ(panel, nullptr);
    }
}

TEST_F(ParamPanelTest, NamingARowAppendsItAndClearingANameClosesTheGap) {
    buildMixer();
    const auto& rows = panel->rows();
    typeNext("Mute Switch");
    rows[kMute].automationNameText->doubleClicked.emit();
    ASSERT_EQ(platform->textEntries.size(), 1u);
    EXPECT_EQ(platform->textEntries[0].width, checked_value<int>(200));
    // The new name goes behind Window's hidden 4, so the list jumps from 3 to 5.
    EXPECT_EQ(view(kMute).order, "5");
    EXPECT_EQ(view(kMute).name, "Mute Switch");
    EXPECT_FALSE(view(kMute).notAutomatableShown);
    EXPECT_THAT(listed(), ElementsAre("1  Gain", "2  Mode", "3  Pan", "5  Mute Switch"));
    EXPECT_EQ(rows[kMute].automationNameText->color(), kGreen);
    EXPECT_EQ(rows[kMute].orderText->color(), kGreen);
    // Both belong to Mute: its name and the order that came with it.
    EXPECT_EQ(differences(), "2 differences");

    typeNext("");
    rows[kGain].automationNameText->doubleClicked.emit();
    // An empty name takes Gain out of the order, and all that follow move up by one: Mode 1, Pan
    // 2, Window 3, Mute 4.
    EXPECT_EQ(view(kGain).order, "");
    EXPECT_TRUE(view(kGain).notAutomatableShown);
    EXPECT_EQ(view(kMode).order, "1");
    EXPECT_EQ(view(kMute).order, "4");
    EXPECT_THAT(listed(), ElementsAre("1  Mode", "2  Pan", "4  Mute Switch"));

    // Renaming keeps the order.
    typeNext("Panorama %2");
    rows[kPan].automationNameText->doubleClicked.emit();
    EXPECT_EQ(view(kPan).order, "2");
    EXPECT_THAT(listed(), ElementsAre("1  Mode", "2  Panorama %2", "4  Mute Switch"));
    EXPECT_EQ(rows[kPan].differences, 2) << "its name, and its order since Gain left";
}

TEST_F(ParamPanelTest, OneDifferenceIsSingularAndResetRestoresTheOrdersCountToo) {
    buildMixer();
    const auto& rows = panel->rows();
    typeNext("Tone Level");
    rows[kLevel].automationNameText->doubleClicked.emit();
    EXPECT_EQ(view(kLevel).order, "5");
    EXPECT_EQ(differences(), "2 differences");
    rows[kMute].serializationButton->clicked.emit();
    // Level counts twice, for name and order. Mute adds one for its serialization; it had no
    // order, so no other row moves.
    EXPECT_EQ(differences(), "3 differences");

    panel->resetButton().clicked.emit();
    EXPECT_EQ(differences(), "");
    EXPECT_EQ(view(kLevel).order, "");
    EXPECT_EQ(view(kMute).serialization, "Session");
    EXPECT_EQ(panel->automationCount(), 4);
    EXPECT_THAT(listed(), ElementsAre("1  Gain", "2  Mode", "3  Pan"));

    // The next name takes the order after the registered ones.
    typeNext("Mute");
    rows[kMute].automationNameText->doubleClicked.emit();
    // If the reset had kept the count at 5, this name would get 6 and leave a gap.
    EXPECT_EQ(view(kMute).order, "5");
    // A rename of one row alone: one difference.
    panel->reset();
    typeNext("Gain!");
    rows[kGain].automationNameText->doubleClicked.emit();
    // The order stays as it was, so the name is all that differs.
    EXPECT_EQ(differences(), "1 difference");
}

TEST_F(ParamPanelTest, LaysOutItsPartsOnEverySizeChange) {
    buildMixer();
    panel->setGeometry(0, 0, 850, 600);
    // Edges are inclusive: 5 to 694 is 690 pixels wide, and a button that ends 10 pixels above the
    // bottom of a 600 pixel panel has its bottom edge at 589.
    EXPECT_EQ(panel->scrollView().rect(), UI::Rect(5, 694, 30, 559));
    EXPECT_EQ(panel->automationList().rect(), UI::Rect(700, 849, 30, 559));
    const UI::Rect reset = panel->resetButton().rect();
    const UI::Rect exporting = panel->exportButton().rect();
    EXPECT_EQ(reset.left, 10);
    EXPECT_EQ(reset.bottom, 600 - 10 - 1);
    // Because edges are inclusive, 21 past the right edge leaves 20 free pixels between the
    // buttons.
    EXPECT_EQ(exporting.left, reset.right + 21);
    EXPECT_EQ(exporting.bottom, 600 - 10 - 1);
    EXPECT_EQ(panel->differenceText().rect().left, exporting.right + 31);
}

// At the size its window opens at, nothing the panel shows is cut or meets
// another control: its own parts, and each row of the list (a "Config File"
// row's serialization button among them).
TEST_F(ParamPanelTest, AtItsDefaultSizeNothingShownMeetsAnotherOrIsCut) {
    buildMixer();
    panel->setGeometry(0, 0, 850, 600);
    DesignTest::expectSoundLayout(*panel, 850, 600);
    // Guards the premise of the test: the row with the "Config File" caption has to be among those
    // checked below.
    ASSERT_EQ(panel->rows()[kWindow].serializationButton->captionText(), String("Config File"));
    for (const UI::ParamPanelRow& row : panel->rows()) {
        SCOPED_TRACE(row.window->getName().toStdString());
        // The placeholder of an empty name lies over the name, on purpose.
        std::vector<UI::Window*> shown;
        for (UI::Window* child : row.window->childList())
            if (child != row.notAutomatableText)
                DesignTest::collectShown(*child, shown);
        DesignTest::expectSoundLayout(shown, row.window->frameRect());
        if (row.notAutomatableText && row.automationNameText) {
            std::vector<UI::Window*> placeholder;
            // Checked by itself against the frame of the name it covers, which would count as an
            // overlap if it were collected with the others.
            DesignTest::collectShown(*row.notAutomatableText, placeholder);
            DesignTest::expectSoundLayout(placeholder, row.automationNameText->frameRect());
        }
    }
}

class ParamPanelExportTest : public ConsoleTest::ParamPanelFixture {
protected:
    ParamPanelExportTest() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kv-paramsettings-XXXXXX").string();
        // mkdtemp replaces the XXXXXX inside the string, so pattern has to be writable and holds
        // the real name afterwards.
        if (!::mkdtemp(pattern.data()))
            ADD_FAILURE() << "cannot create a temporary folder";
        folder = pattern;
        UI::Native::setFileDialogScript([this](const UI::Native::FileDialogRequest& request) {
            requests.push_back(request);
            UI::Native::FileDialogAnswer answer;
            // An empty name plays a cancelled dialog: the answer goes back unconfirmed.
            if (chosenName.empty())
                return std::optional<UI::Native::FileDialogAnswer>(answer);
            answer.confirmed = true;
            answer.folder = String(folder.string() + "/");
            answer.names = {String(chosenName)};
            answer.filterIndex = 0;
            return std::optional<UI::Native::FileDialogAnswer>(answer);
        });
        UI::Native::setMessageBoxScript([this](const UI::Native::MessageBoxRequest& request) {
            boxes.push_back(request);
            // This is the fixture's answer, read when the box comes up, so a test can change it
            // between two exports. The file dialog script above has a local of the same name.
            return std::optional<std::int32_t>(answer);
        });
        set.add("Monitor", {{"Monitor State", 'e', kPanelSession}});
        build();
    }
    ~ParamPanelExportTest() override {
        // Both scripts capture this and would outlive the fixture if they were left in place.
        UI::Native::setFileDialogScript({});
        UI::Native::setMessageBoxScript({});
        std::error_code ignored;
        // The overload with an error code does not throw when a file cannot be removed, which
        // matters in a destructor.
        std::filesystem::remove_all(folder, ignored);
    }

    // A file that cannot be opened reads as an empty string, so a missing export fails a
    // comparison with the expected line.
    std::string contents(const std::string& name) const {
        std::ifstream file(folder / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(folder / name, std::ios::binary) << text;
    }

    std::filesystem::path folder;
    std::string chosenName;
    std::int32_t answer = UI::Native::AnswerYes;
    std::vector<UI::Native::FileDialogRequest> requests;
    std::vector<UI::Native::MessageBoxRequest> boxes;
};

// The one parameter is a session enum without order, name or category, so the last three cells are
// empty.
constexpr const char* kMonitorLine = "Monitor\tMonitor State\tEnum\t0\t\t\t\n";

TEST_F(ParamPanelExportTest, WritesTheTableUnderTheChosenNameWithItsExtension) {
    settings.setString("LastFolder", String(folder.string()));
    struct Case {
        const char* chosen;
        const char* written;
    };
    // The extension is recognized in any case and then left as typed. Another one, such as .txt,
    // counts as part of the name and gets .paramsettings appended.
    const Case cases[] = {{"out", "out.paramsettings"},
                          {"out.PARAMSETTINGS", "out.PARAMSETTINGS"},
                          {"out.txt", "out.txt.paramsettings"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        chosenName = c.chosen;
        panel->exportButton().clicked.emit();
        EXPECT_EQ(contents(c.written), kMonitorLine);
    }
    ASSERT_FALSE(requests.empty());
    const UI::Native::FileDialogRequest& request = requests.front();
    EXPECT_EQ(request.kind, UI::Native::FileDialogKind::Save);
    EXPECT_EQ(request.title, "Select an output file");
    EXPECT_EQ(request.initialFolder.toStdString().rfind(folder.string(), 0), 0u);
    EXPECT_EQ(request.initialName, "");
    EXPECT_EQ(request.filters, (std::vector<UI::Native::FileFilter>{{"*.paramsettings", "*.paramsettings"}}));
    // The three written names differ, so no export meets an existing file and nothing is asked.
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(settings.getString("LastFolder", "").toStdString(), folder.string()) << "never written back";
}

TEST_F(ParamPanelExportTest, AnExistingFileIsReplacedOnlyAfterYes) {
    chosenName = "out";
    write("out.paramsettings", "keep me");
    answer = UI::Native::AnswerNo;
    panel->exportToFile();
    EXPECT_EQ(contents("out.paramsettings"), "keep me");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Confirm Overwrite");
    EXPECT_EQ(boxes[0].text,
              "The file out.paramsettings already exists, are you sure you want to overwrite it?");
    EXPECT_EQ(boxes[0].buttons, UI::Native::MessageButtons::YesNo);
    // The preset button is No, so a hasty Enter keeps the file.
    EXPECT_TRUE(boxes[0].secondIsDefault);
    EXPECT_EQ(boxes[0].icon, UI::Native::MessageIcon::Question);

    answer = UI::Native::AnswerYes;
    // Far longer than the 32 bytes of the export, so leftovers of the old content would show after
    // the line.
    write("out.paramsettings", std::string(200, 'x'));
    panel->exportToFile();
    EXPECT_EQ(contents("out.paramsettings"), kMonitorLine) << "truncated, not overwritten in place";
}

TEST_F(ParamPanelExportTest, CancelWritesNothingAndSaysNothing) {
    chosenName.clear();
    panel->exportToFile();
    EXPECT_TRUE(boxes.empty());
    // Counts the entries of the folder: not even an empty file may be left.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 0);
}

// A path that cannot take the export says so in a box; a FIFO (a reader at
// its other end or none) or a folder under the name is left as it was, and
// nothing waits on it.
TEST_F(ParamPanelExportTest, AFailedExportIsReportedAndOnlyARegularFileIsWritten) {
    FifoInPlace fifo(folder / "pipe.paramsettings");
    FifoInPlace readFifo(folder / "read.paramsettings");
    // Without O_NONBLOCK this open would wait for a writer. With this reader in place, opening the
    // second FIFO for writing would succeed, so the export has to refuse it for what it is and not
    // because the open fails.
    const int reader = ::open(readFifo.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::filesystem::create_directories(folder / "taken.paramsettings");
    struct Case {
        const char* chosen;
        // True where something already exists under the name: the overwrite question comes first
        // and the error second. For missing/out there is nothing to ask about, so the error is the
        // one box.
        bool asksFirst;
        const char* reason;
    } const cases[] = {
        {"missing/out", false, "No such file or directory"},
        {"pipe", true, "it is not a regular file"},
        {"read", true, "it is not a regular file"},
        {"taken", true, "it is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        chosenName = c.chosen;
        boxes.clear();
        // Opening a FIFO for writing blocks while it has no reader, so an export that did so would
        // hang the test if it were called plainly.
        EXPECT_TRUE(fifo.returnsWithoutWaiting([this] { panel->exportToFile(); }));
        ASSERT_EQ(boxes.size(), c.asksFirst ? 2u : 1u);
        if (c.asksFirst) {
            EXPECT_EQ(boxes[0].caption, "Confirm Overwrite");
        }
        const UI::Native::MessageBoxRequest& box = boxes.back();
        EXPECT_EQ(box.caption, "Export Failed");
        EXPECT_EQ(box.text, String("The file " + (folder / c.chosen).string() +
                                   ".paramsettings could not be written: " + c.reason + "."));
        EXPECT_EQ(box.buttons, UI::Native::MessageButtons::Ok);
        EXPECT_EQ(box.icon, UI::Native::MessageIcon::Error);
    }
    char buffer[64];
    // Both good outcomes are below 1: 0 when no writer has the FIFO open, -1 when there is nothing
    // to read yet.
    EXPECT_LT(::read(reader, buffer, sizeof buffer), 1) << "nothing went into the FIFO";
    ::close(reader);
    EXPECT_TRUE(std::filesystem::is_fifo(fifo.path()));
    // A folder missing from the path is reported, not created.
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

// The user's own link at the chosen name (presets kept among dotfiles) is
// asked about as any file, and the export replaces the file it leads to,
// which stays the user's alone; the link stays. Otherwise the name the user
// confirmed is the name replaced: a link another user placed at it while
// "Confirm Overwrite" was up is replaced, its target (the user's own private
// file) never written; another user's dangling link at a new name is a file
// there, asked about, and nothing is made where it points.
TEST_F(ParamPanelExportTest, TheUsersOwnLinkLeadsToItsFileAndAnotherUsersIsReplaced) {
    std::filesystem::create_directory(folder / "private");
    std::filesystem::permissions(folder / "private", std::filesystem::perms(0700));
    write("private/mine.paramsettings", "old export");
    std::filesystem::permissions(folder / "private/mine.paramsettings", std::filesystem::perms(0600));
    // The target is relative, so it is resolved from the folder the link lies in and not from the
    // working directory.
    std::filesystem::create_symlink("private/mine.paramsettings", folder / "mine.paramsettings");
    chosenName = "mine";
    panel->exportToFile();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Confirm Overwrite");
    // The link has to remain a link; an export that put a new file at the chosen name would have
    // replaced it and left the old export where it was.
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "mine.paramsettings"));
    EXPECT_EQ(contents("private/mine.paramsettings"), kMonitorLine);
    // A new file put in place with a mode taken from the umask would usually be readable by
    // others, so the mode of the old file has to carry over.
    EXPECT_EQ(TestSupport::modeOf(folder / "private/mine.paramsettings"), 0600u);

    if (::geteuid() != 0) {
        // Printed instead of marking the test as skipped, since the half above has already run and
        // its result should count.
        std::cout << "[  SKIPPED ] another user's links: needs root, to make links of another user\n";
        return;
    }
    const std::filesystem::path privateFile = folder / "private" / "private";
    write("private/private", "the user's own");
    write("f.paramsettings", "shared");
    chosenName = "f";
    boxes.clear();
    UI::Native::setMessageBoxScript([this, &privateFile](const UI::Native::MessageBoxRequest& request) {
        boxes.push_back(request);
        // Swaps the file while the question is open, that is, after the export has seen a plain
        // file and before it writes. The size check keeps this to the first box.
        if (request.caption == "Confirm Overwrite" && boxes.size() == 1) {
            std::filesystem::remove(folder / "f.paramsettings");
            std::filesystem::create_symlink(privateFile, folder / "f.paramsettings");
            // An EXPECT, because a failing ASSERT returns nothing and this lambda has to return an
            // answer.
            EXPECT_TRUE(TestSupport::giveToAnotherUser((folder / "f.paramsettings").string()));
        }
        return std::optional<std::int32_t>(UI::Native::AnswerYes);
    });
    panel->exportToFile();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Confirm Overwrite");
    EXPECT_EQ(contents("private/private"), "the user's own");
    // The swapped-in link itself is replaced by a regular file, so its target keeps its text.
    EXPECT_FALSE(std::filesystem::is_symlink(folder / "f.paramsettings"));
    EXPECT_EQ(contents("f.paramsettings"), kMonitorLine);

    const std::filesystem::path missing = folder / "profile";
    std::filesystem::create_symlink(missing, folder / "g.paramsettings");
    ASSERT_TRUE(TestSupport::giveToAnotherUser((folder / "g.paramsettings").string()));
    chosenName = "g";
    boxes.clear();
    answer = UI::Native::AnswerNo;
    // Puts back a plain script that follows answer; the one above says Yes to all and would hide
    // the No tested next.
    UI::Native::setMessageBoxScript([this](const UI::Native::MessageBoxRequest& request) {
        boxes.push_back(request);
        return std::optional<std::int32_t>(answer);
    });
    panel->exportToFile();
    ASSERT_EQ(boxes.size(), 1u) << "a dangling link is a name taken";
    EXPECT_EQ(boxes[0].text, "The file g.paramsettings already exists, are you sure you want to overwrite it?");
    // symlink_status looks at the name itself without following links, so a link created there
    // would be noticed too.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(missing)));
    answer = UI::Native::AnswerYes;
    panel->exportToFile();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(missing)));
    // The target still does not exist, so this text can come only from a regular file that took
    // the place of the link.
    EXPECT_EQ(contents("g.paramsettings"), kMonitorLine);
}

// An export whose write fails part way (the file size limit of a child
// process standing for a full disk) is reported, leaves the old file byte
// for byte, and to a new name leaves nothing.
TEST_F(ParamPanelExportTest, AWriteFailingPartWayLeavesTheOldFileAndReportsIt) {
    write("old.paramsettings", "old export");
    for (const char* name : {"old", "new"}) {
        SCOPED_TRACE(name);
        chosenName = name;
        boxes.clear();
        // A child process, because the size limit and the ignored signal hold for a whole process
        // and would disturb the tests that follow. It leaves through _exit, which skips the
        // fixture's destructor; that would remove the folder the parent still needs.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail
            // with an error, which the export can then report.
            std::signal(SIGXFSZ, SIG_IGN);
            // The export is 32 bytes long, so at most the first 10 can be written before the
            // failure.
            const rlimit limit{10, 10}; // less than the export's one line
            ::setrlimit(RLIMIT_FSIZE, &limit);
            panel->exportToFile();
            ::_exit(!boxes.empty() && boxes.back().caption == "Export Failed" ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The child has its own copy of boxes, so its exit status is the way to tell the parent
        // that the error box came up.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the failure was reported";
    }
    EXPECT_EQ(contents("old.paramsettings"), "old export");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder / "new.paramsettings")));
    // Neither failed export may leave a temporary file beside the old one.
    EXPECT_TRUE(TestSupport::temporariesBeside(folder / "old.paramsettings").empty());
}

} // namespace
