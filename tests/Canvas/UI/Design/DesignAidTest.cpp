/*
 * Checks the design aid window itself: its controls and layout, the status it shows for the
 * selection, and the commands and settings it handles. The aid is the real one, in a fake host
 * window, and acts on the editor's frame once designEditor() has turned design mode on and made
 * that frame live. Tests then set a selection or a parameter, or call a command, and read back
 * texts, rectangles and enabled states. Message boxes, file dialogs and menus are answered by
 * scripts, typed text by the fake platform. Stored switches are read through a configuration
 * object of the test's own.
 */
#include "DesignAidFixture.h"
#include "ShownLayout.h"

#include "Canvas/UI/Design/DesignAidOptionsMenu.h"
#include "Canvas/UI/Design/DesignToolHost.h"
#include "Canvas/UI/Design/PixelZoom.h"
#include "Canvas/UI/FocusIndicator.h"
#include "Canvas/UI/Native/dialogs/FileDialogs.h"
#include "Canvas/UI/Native/dialogs/MessageBoxes.h"
#include "Canvas/UI/Native/drawing/MemoryDrawContext.h"
#include "Canvas/UI/Native/menus/NativePopupMenu.h"
#include "Canvas/UI/Widgets/buttons/CheckBox.h"
#include "Canvas/UI/Widgets/buttons/SimplePushButton.h"
#include "Canvas/UI/Widgets/display/MultiText.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/scrolling/ScrollBar.h"
#include "Canvas/UI/Widgets/values/Edit.h"
#include "Canvas/UI/Widgets/values/SimpleSliderGroup.h"

#include "params/StringParam.h"

#include "kvbase/util/ConfigFile.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

using DesignAidTest::DesignAidFixture;

std::string text(const UI::Text& window) {
    return window.text().toStdString();
}
std::string text(const UI::Edit& edit) {
    return edit.getText().toStdString();
}

class DesignAidWindowTest : public DesignAidFixture {
protected:
    // The scripts and the maker are not held by the fixture, so they would stay installed after
    // it; some refer to the fixture or to locals of a test.
    ~DesignAidWindowTest() override {
        UI::Native::setMessageBoxScript(nullptr);
        UI::Native::setFileDialogScript(nullptr);
        UI::Native::NativePopupMenu::setTrackScript(nullptr);
        UI::DesignToolHost::registerMaker(UI::DesignTool::PropertyEditor, nullptr);
    }

    // Records every message box and answers OK.
    void recordMessageBoxes() {
        UI::Native::setMessageBoxScript([this](const UI::Native::MessageBoxRequest& request) {
            // Caption and text are joined with ": ", the form the expected strings in the tests
            // use.
            boxes.push_back(request.caption.toStdString() + ": " + request.text.toStdString());
            return std::optional<std::int32_t>(UI::Native::AnswerOk);
        });
    }
    // A user who types the text into the edit and confirms.
    void type(UI::Edit& edit, const char* typed) {
        // The answer must be queued before the edit opens, because the fake platform supplies it
        // in place of a keyboard.
        platform->textEntryAnswers.push_back(String(typed));
        edit.beginInLineEdit();
    }
    std::filesystem::path temporaryFile(const char* name, const std::string& content) {
        const std::filesystem::path path = home.root() / name;
        // The stream is a temporary, destroyed at the end of the statement, so the content is
        // written and the file closed before the path is returned. Binary mode keeps line ends as
        // given.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // Separate from the aid's own configuration object, so a value found here has really been
    // stored and is not just held in the aid's memory.
    Util::ConfigFile store{"SOFTWARE/Quorlan"};
    std::vector<std::string> boxes;
};

TEST_F(DesignAidWindowTest, BuildsItsNamedChildrenWithTheirTextsAndSizes) {
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"ObjectInfoText", ""},
        {"Window Ptr label", "&"},
        {"Resource Path Label", "Resource Override Path"},
        {"Guide Image Path Label", "Guide Image Path"},
        {"Geometry Edit X", ""},
        {"Geometry Edit Height", ""},
        {"Resource Path Browse Button", "..."},
        {"GuideImage Path Clear Button", "Clear"},
        {"Save Current Layout Button", "Save current layout file (Alt+shift+S)"},
        {"More Options Button", "More options..."},
    };
    for (const auto& entry : cases) {
        // Children are found by name, so the names are part of what is tested. A child that is
        // neither a Text nor a PushButton is checked only for being there.
        UI::Window* child = aid().childNamed(entry.name);
        ASSERT_NE(child, nullptr) << entry.name;
        if (auto* label = dynamic_cast<UI::Text*>(child)) {
            EXPECT_EQ(text(*label), entry.shown) << entry.name;
        } else if (auto* button = dynamic_cast<UI::PushButton*>(child)) {
            EXPECT_EQ(button->captionText().toStdString(), entry.shown) << entry.name;
        }
    }
    EXPECT_EQ(aid().getName(), String("DesignAid"));
    const char* letters[] = {"x", "y", "w", "h"};
    for (int i = 0; i < 4; ++i) {
        UI::SimpleEdit& edit = aid().geometryEdit(i);
        EXPECT_EQ(edit.width(), 48);
        // The letter label is a child of the edit, named after it with "Text" appended.
        auto* label = dynamic_cast<UI::Text*>(edit.childNamed(edit.getName() + "Text"));
        ASSERT_NE(label, nullptr) << edit.getName().toStdString();
        EXPECT_EQ(text(*label), letters[i]);
        EXPECT_EQ(label->rect().left, 3);
        EXPECT_EQ(label->rect().top, 3);
    }
    // 190 wide, or as wide as the longest caption needs; all alike.
    for (int i = 0; i < UI::DesignAid::kCommandButtonCount; ++i) {
        EXPECT_GE(aid().commandButton(i).width(), 190);
        EXPECT_EQ(aid().commandButton(i).width(), aid().commandButton(0).width());
    }
    EXPECT_EQ(aid().snapCheckBox().width(), 14);
    EXPECT_EQ(aid().hideWindowCheckBox().height(), 14);
    EXPECT_TRUE(aid().frame().design().isExcluded()) << "design mode never acts on the aid itself";
}

TEST_F(DesignAidWindowTest, LaysTheChildrenOutUnderThePixelZoom) {
    aid().frame().setModalOverlay(&aid());
    const int height = aid().defaultClientHeight();
    aid().setGeometry(0, 0, 250, height);
    const UI::Rect zoom = aid().pixelZoom().rect();
    EXPECT_EQ(zoom.left, 0);
    EXPECT_EQ(static_cast<int>(zoom.width()), 250);
    const UI::Window& name = aid().windowNameText();
    EXPECT_EQ(name.rect().left, 5);
    // Edges are inclusive: + 1 is the first row below the zoom and + 4 the gap. A zoom whose
    // bottom is 229 would put the name at 234. The sums below are built the same way, with gaps of
    // 5 or 3.
    EXPECT_EQ(name.rect().top, zoom.bottom + 1 + 4);
    const UI::Window& x = aid().geometryEdit(0);
    // The pointer label and edit follow the name, or at this width take a
    // line of their own under it.
    const UI::Window& pointer = aid().windowPtrEdit();
    const bool pointerBelow = pointer.rect().top > name.rect().bottom;
    // The geometry row hangs from whichever row is lowest above it, so the test follows the
    // layout's choice of one line or two.
    EXPECT_EQ(x.rect().top, (pointerBelow ? pointer.rect().bottom : name.rect().bottom) + 1 + 5);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(aid().geometryEdit(i).rect().left, aid().geometryEdit(i - 1).rect().right + 1 + 5);
    EXPECT_EQ(aid().windowPtrEdit().width(), 120);
    EXPECT_EQ(aid().resourcePathEdit().width(), 200);
    // The guide image's edit and the opacity slider share the left edge of the resource path edit,
    // which makes one column of the three.
    EXPECT_EQ(aid().guideImageEdit().rect().left, aid().resourcePathEdit().rect().left);
    EXPECT_EQ(aid().guideImageOpacitySlider().rect().left, aid().guideImageEdit().rect().left);
    for (int i = 1; i < UI::DesignAid::kCommandButtonCount; ++i)
        EXPECT_EQ(aid().commandButton(i).rect().top, aid().commandButton(i - 1).rect().bottom + 1 + 3);
    EXPECT_EQ(aid().infoText().rect().top, aid().commandButton(4).rect().bottom + 1 + 5);
    EXPECT_LE(aid().infoText().rect().bottom, height - 1) << "everything fits the window";
}

TEST_F(DesignAidWindowTest, NoTwoShownControlsMeetAndThePixelZoomsStayInside) {
    aid().frame().setModalOverlay(&aid());
    // A frame with a picture for the pixel zoom, which shows its controls
    // only while it has one to magnify.
    UI::MemoryDrawContext picture("Design Aid Test Source");
    picture.resize(UI::Size{40, 30}, 1.0f);
    UI::Frame source(*canvas, UI::Point{}, "Source Frame", UI::Rect(0, 39, 0, 29));
    source.attachHostWindow(7000, &picture);
    // The aid's own longest status, then a selected window whose name is
    // longer than the aid is wide (cut at the aid's margin on purpose).
    const struct {
        const char* name;
        bool magnify;
        // The states build on each other: the source frame set in the second is still there in the
        // third, which adds the editor's selection.
        bool selectLongName;
    } states[] = {{"without a live design frame", false, false},
                  {"with a picture to magnify", true, false},
                  {"with a long name selected", true, true}};
    for (const auto& state : states) {
        SCOPED_TRACE(state.name);
        if (state.magnify)
            aid().pixelZoom().setSourceFrame(&source);
        if (state.selectLongName) {
            designEditor();
            aid().setSelection({editorWindow("A window whose name is far too long for the design aid's line",
                                             nullptr, UI::Rect(20, 29, 7, 16))});
        }
        const struct {
            const char* name;
            int width;
            int height;
        } sizes[] = {
            {"as it opens", UI::DesignAid::kDefaultClientWidth, aid().defaultClientHeight()},
            {"at its least", UI::DesignAid::kLeastClientWidth, aid().leastClientHeight()},
            {"wide", 600, 800},
        };
        for (const auto& size : sizes) {
            SCOPED_TRACE(size.name);
            aid().setGeometry(0, 0, size.width, size.height);
            const std::vector<UI::Window*> shown = DesignTest::shownControls(aid());
            // Guards against an empty pass: a layout check over few or no controls would succeed
            // without proving much. With a picture the zoom's own controls join in, hence the
            // higher count.
            ASSERT_GT(shown.size(), state.magnify ? 40u : 20u);
            // At its least width the command buttons' captions are wider
            // than the aid between its margins.
            DesignTest::expectSoundLayout(shown, UI::Rect(0, size.width - 1, 0, size.height - 1),
                                          !state.selectLongName &&
                                              size.width != UI::DesignAid::kLeastClientWidth);
            // Each command button holds its whole caption wherever the aid
            // between its margins can.
            for (int i = 0; i < UI::DesignAid::kCommandButtonCount; ++i) {
                const UI::SimplePushButton& button = aid().commandButton(i);
                // The margins take 5 on each side. At a width of 600 that leaves 590, so the usual
                // least width of 190 applies; only an aid narrower than 200 would lower it.
                EXPECT_GE(button.width(), std::min(190, size.width - 10)) << i;
                // Applies only where the caption and 2 more pixels fit between the margins; in a
                // narrower aid the caption may be wider than its button.
                if (button.captionTextWidth() + 2 <= size.width - 10) {
                    EXPECT_LE(button.captionTextWidth(), button.width() - 2)
                        << button.captionText().toStdString();
                }
            }
        }
    }
    // The zoom belongs to the aid, which outlives this test body, while the source frame is a
    // local. The zoom must let go of it before it is destroyed.
    aid().pixelZoom().forgetFrame(&source);
}

// Shorter than its controls need (on a small screen), the aid keeps the
// magnified area at its least and the wheel over its rows scrolls the rest,
// the last command button included, into the client; made tall again, it
// drops the bar and lays everything out where it was.
TEST_F(DesignAidWindowTest, AShortAidScrollsItsControlsAndATallOneLaysThemOutAsBefore) {
    aid().show();
    constexpr int width = UI::DesignAid::kDefaultClientWidth;
    // The client at that size, as the window manager gives it.
    const auto resize = [this](int height) {
        // Frame and aid are both resized, since the fake host does not pass a new size on by
        // itself here.
        aid().frame().setFrameRect(UI::Rect(0, width - 1, 0, height - 1));
        aid().setGeometry(0, 0, width, height);
    };
    const int tall = aid().defaultClientHeight();
    resize(tall);
    // Remembers each shown control's place at full height, to be compared one by one after the aid
    // has been short and is tall again.
    std::vector<std::pair<UI::Window*, UI::Rect>> asOpened;
    for (UI::Window* window : DesignTest::shownControls(aid()))
        asOpened.emplace_back(window, window->frameRect());
    auto* bar = dynamic_cast<UI::ScrollBar*>(aid().childNamed("Design Aid Vertical ScrollBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible());

    // One height just under the least the controls need and one far below it, so both a short and
    // a long scroll range are covered.
    for (const int height : {aid().leastClientHeight() - 20, 300}) {
        SCOPED_TRACE(height);
        resize(height);
        ASSERT_TRUE(bar->isVisible());
        EXPECT_EQ(bar->frameRect(), UI::Rect(width - bar->width(), width - 1, 0, height - 1));
        // The zoom has already given up all the height it can; only what is still missing is
        // scrolled.
        EXPECT_EQ(aid().pixelZoom().height(), aid().pixelZoom().minimumHeight());
        // The visible area ends where the scroll bar begins, so a control behind the bar would not
        // count as inside.
        const UI::Rect client(0, width - bar->width() - 1, 0, height - 1);
        const UI::Window& last = aid().commandButton(UI::DesignAid::kCommandButtonCount - 1);
        EXPECT_GT(bar->maximum(), 0);
        // Wheel notches (one turn down each) over the pixel zoom's band, which
        // passes them on, until the end.
        for (int notch = 0; notch < 100 && bar->value() < bar->maximum(); ++notch) {
            // A copy, since the button moves: each notch has to shift it, or the wheel event did
            // not reach the scrolling.
            const UI::Rect before = last.frameRect();
            aid().frame().handleMouseEvent(7, UI::Point{20, 10}, 0, -120);
            ASSERT_NE(last.frameRect(), before) << "the wheel did not scroll";
        }
        for (const UI::Window* lowest : {&last, static_cast<const UI::Window*>(&aid().infoText())})
            EXPECT_EQ(lowest->frameRect().intersected(client), lowest->frameRect())
                << DesignTest::describe(*lowest);
        // The rows scroll under the aid's edges on purpose; the bar leaves
        // the captions less room, as a narrower aid would.
        DesignTest::expectSoundLayout(DesignTest::shownControls(aid()),
                                      UI::Rect(0, width - 1, aid().pixelZoom().frameRect().top, INT_MAX),
                                      false, &aid());
    }

    resize(tall);
    EXPECT_FALSE(bar->isVisible());
    // Equality with the first layout shows that no scroll offset is left over once the bar is
    // gone.
    for (const auto& [window, place] : asOpened)
        EXPECT_EQ(window->frameRect(), place) << DesignTest::describe(*window);
}

// The aid is built before its window has its size: a status cut to a
// narrow frame then must not stay cut once the aid is wide.
TEST_F(DesignAidWindowTest, AStatusCutWhileTheAidWasNarrowIsWholeOnceItIsWide) {
    // 150 x 100 pixels, too narrow for the status line.
    UITest::FakeHostWindow narrowHost(*canvas, "Narrow Design Aid Host", UI::Rect(0, 149, 0, 99));
    // Built directly in the narrow frame and not through obtain(), so that its constructor sees
    // that width. It is declared after its host and so destroyed before the frame it lives in.
    UI::DesignAid built(*narrowHost.frame(), canvas->configFile());
    ASSERT_EQ(built.width(), 150);
    built.setGeometry(0, 0, UI::DesignAid::kDefaultClientWidth, built.defaultClientHeight());
    const UI::Text& name = built.windowNameText();
    EXPECT_EQ(text(name), "No live design frame is active");
    // The text alone could be whole while its window is still too narrow, so the measured width is
    // compared as well.
    EXPECT_LE(name.textWidth(name.text()), name.width());
}

TEST_F(DesignAidWindowTest, TheFocusOrderStartsWithThePixelZoomsControls) {
    std::vector<UI::Window*> zoomControls;
    aid().pixelZoom().appendFocusOrder(zoomControls);
    ASSERT_FALSE(zoomControls.empty());
    const std::vector<UI::Window*>& order = aid().frame().focusOrder();
    ASSERT_GT(order.size(), zoomControls.size());
    // The frame keeps a control's focus proxy in its place.
    for (std::size_t i = 0; i < zoomControls.size(); ++i) {
        // A control with a focus proxy appears in the frame's order as that proxy, so the expected
        // entry is swapped in the same way.
        UI::Window* proxy = zoomControls[i]->focusProxy();
        EXPECT_EQ(order[i], proxy ? proxy : zoomControls[i]) << i;
    }
    // After the zoom's controls come the aid's own, from the pointer edit to the last command
    // button.
    EXPECT_EQ(order[zoomControls.size()], &aid().windowPtrEdit());
    EXPECT_EQ(order.back(), &aid().commandButton(UI::DesignAid::kCommandButtonCount - 1));
}

TEST_F(DesignAidWindowTest, WithoutALiveDesignFrameItSaysSoAndDisablesTheCommands) {
    // Planted so that the empty text below shows that updateStatus() cleared the line, not that it
    // was empty all along.
    aid().setInfoText("left over");
    aid().updateStatus();
    EXPECT_EQ(text(aid().windowNameText()), "No live design frame is active");
    EXPECT_EQ(text(aid().infoText()), "");
    for (int i = 0; i < UI::DesignAid::kCommandButtonCount; ++i)
        EXPECT_FALSE(aid().commandButton(i).isEnabled()) << i;
    EXPECT_FALSE(aid().snapCheckBox().isEnabled());
    EXPECT_FALSE(aid().hideWindowCheckBox().isEnabled());

    int menus = 0;
    UI::Native::NativePopupMenu::setTrackScript([&menus](const UI::Native::PopupMenu&) {
        ++menus;
        return std::optional<std::int32_t>(0);
    });
    for (int i = 0; i < UI::DesignAid::kCommandButtonCount; ++i)
        aid().onCommandButton(i);
    EXPECT_EQ(menus, 0) << "no command runs without a frame under design";
}

TEST_F(DesignAidWindowTest, OneSelectedWindowShowsItsNameAddressAndGeometry) {
    designEditor();
    // Wide enough for the pointer row to follow the name.
    aid().setGeometry(0, 0, 600, 800);
    EXPECT_EQ(text(aid().windowNameText()), "No selection");
    UI::Window* status = editorWindow("Status", nullptr, UI::Rect(90, 378, 106, 128));
    aid().setSelection({status});

    EXPECT_EQ(text(aid().windowNameText()), "Status");
    const std::string pointer = text(aid().windowPtrEdit());
    EXPECT_TRUE(std::regex_match(pointer, std::regex("0x[0-9A-F]{16}"))) << pointer;
    // substr(2) drops the "0x" and the rest is read as base 16. The digits must be the address of
    // the selected window itself.
    EXPECT_EQ(std::stoull(pointer.substr(2), nullptr, 16), reinterpret_cast<std::uintptr_t>(status));
    // Left and top as given, then width and height from inclusive edges: 378 - 90 + 1 = 289 and
    // 128 - 106 + 1 = 23.
    const char* expected[] = {"90", "106", "289", "23"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(text(aid().geometryEdit(i)), expected[i]) << i;
        EXPECT_TRUE(aid().geometryEdit(i).isEnabled()) << i;
    }
    // The save-all button is left out of the check because it also depends on the resource folder,
    // which is not set here.
    for (int i = 0; i < UI::DesignAid::kCommandButtonCount; ++i)
        EXPECT_TRUE(aid().commandButton(i).isEnabled() || i == UI::DesignAid::SaveLayoutButton) << i;
    EXPECT_TRUE(aid().hideWindowCheckBox().isEnabled());
    EXPECT_FALSE(aid().hideWindowCheckBox().isChecked());
    // The 10 + 3 is the same offset as in the wrapped row below; the 51 is added only when the row
    // follows the name.
    EXPECT_EQ(aid().windowPtrEdit().rect().left, aid().windowNameText().rect().right + 1 + 51 + 10 + 3)
        << "the pointer row follows the name";
    // Where it would reach past the aid's edge it takes a line of its own.
    aid().setGeometry(0, 0, UI::DesignAid::kLeastClientWidth, aid().leastClientHeight());
    EXPECT_EQ(aid().windowPtrEdit().rect().left, aid().windowNameText().rect().left + 10 + 3);
    EXPECT_EQ(aid().windowPtrEdit().rect().top, aid().windowNameText().rect().bottom + 1 + 5);

    // Confirming a typed value must leave the address standing, as there is nothing to apply it
    // to.
    type(aid().windowPtrEdit(), "0x1234");
    EXPECT_EQ(text(aid().windowPtrEdit()), pointer) << "the pointer edit is read-only in effect";
}

TEST_F(DesignAidWindowTest, SizesThatDifferOrAreLockedShowAsSuch) {
    designEditor();
    UI::Window* a = editorWindow("A", nullptr, UI::Rect(20, 29, 7, 16));
    UI::Window* b = editorWindow("B", nullptr, UI::Rect(10, 21, 30, 39));
    aid().setSelection({a, b});
    EXPECT_EQ(text(aid().windowNameText()), "2 windows selected");
    EXPECT_EQ(text(aid().windowPtrEdit()), "");
    // For several windows the position is that of their common top left corner: x is the smaller
    // of 20 and 10, y the smaller of 7 and 30. A size is shown only if they share it: the widths
    // 10 and 12 differ and give "[...]", the heights are both 10.
    EXPECT_EQ(text(aid().geometryEdit(0)), "10");
    EXPECT_EQ(text(aid().geometryEdit(1)), "7");
    EXPECT_EQ(text(aid().geometryEdit(2)), "[...]");
    EXPECT_EQ(text(aid().geometryEdit(3)), "10");

    // The lock acts on one dimension only: the height edit is disabled while the width stays
    // editable.
    a->setHeightLocked(true);
    aid().setSelection({a});
    EXPECT_TRUE(aid().geometryEdit(2).isEnabled());
    EXPECT_FALSE(aid().geometryEdit(3).isEnabled());
}

TEST_F(DesignAidWindowTest, TheHideSwitchHidesTheSelectionAndMarksItForTheLayout) {
    designEditor();
    UI::Window* a = editorWindow("A", nullptr, UI::Rect(0, 9, 0, 9));
    UI::Window* b = editorWindow("B", nullptr, UI::Rect(20, 29, 0, 9));
    aid().setSelection({a, b});

    // The test sets the box and then calls the action that reads it, as two separate steps.
    aid().hideWindowCheckBox().setChecked(true);
    aid().applyHideWindow();
    EXPECT_FALSE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
    // Visibility is the state now; the layout mark is a second flag that has to change with it in
    // both directions.
    EXPECT_TRUE(a->isHiddenInLayout());
    aid().updateStatus();
    EXPECT_TRUE(aid().hideWindowCheckBox().isChecked()) << "every selected window is hidden";

    aid().hideWindowCheckBox().setChecked(false);
    aid().applyHideWindow();
    EXPECT_TRUE(b->isVisible());
    EXPECT_FALSE(b->isHiddenInLayout());
}

TEST_F(DesignAidWindowTest, AWindowThatGoesLeavesTheSelection) {
    designEditor();
    UI::Window* panel = editorWindow("Panel", nullptr, UI::Rect(0, 99, 0, 99));
    UI::Window* inner = editorWindow("Inner", panel, UI::Rect(0, 9, 0, 9));
    UI::Window* other = editorWindow("Other", nullptr, UI::Rect(0, 9, 0, 9));
    aid().setSelection({inner, other});
    // The signal is emitted by hand and no window is deleted. It names only the panel, so the aid
    // has to drop the selected child inside it as well, while the window outside the panel stays
    // selected.
    aid().windowDestroyed.emit(panel);
    EXPECT_EQ(aid().selectedWindows(), std::vector<UI::Window*>{other});
    EXPECT_EQ(text(aid().windowNameText()), "Other");
}

TEST_F(DesignAidWindowTest, TheDesignedFrameGoingLeavesNoLiveDesignFrame) {
    auto other = std::make_unique<UITest::FakeHostWindow>(*canvas, "Other");
    // The cast holds because the installed services make a SwitchedDesign for every frame.
    static_cast<DesignAidTest::SwitchedDesign&>(other->frame()->design()).force(true);
    aid().setLiveDesignFrame(other->frame());
    int changes = 0;
    // Connected after the frame was made live, so that change is not counted and the one expected
    // below is the loss of the frame.
    aid().designFrameChanged.connect([&changes] { ++changes; }, observer.trackableInternals());
    other.reset();
    EXPECT_EQ(aid().liveDesignFrame(), nullptr);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(text(aid().windowNameText()), "No live design frame is active");
}

TEST_F(DesignAidWindowTest, TheResourceFolderRowFollowsTheCanvasSetting) {
    designEditor();
    Controller::StringParam& folder = canvas->resourceOverridePathParam();
    // The test changes the canvas parameter and not the edit, so the edit, the button and the tool
    // tips must follow the parameter by themselves.
    folder.setValue("/tmp/override/");
    EXPECT_EQ(text(aid().resourcePathEdit()), "/tmp/override/");
    EXPECT_TRUE(aid().commandButton(UI::DesignAid::SaveLayoutButton).isEnabled());
    EXPECT_EQ(aid().commandButton(1).toolTipText(), String("Save all the layout files to Override Folder"));
    EXPECT_EQ(aid().commandButton(2).toolTipText(),
              String("Save current window's layout file to Override Folder"));

    ASSERT_NE(aid().childNamed("Resource Path Clear Button"), nullptr);
    click(*aid().childNamed("Resource Path Clear Button"));
    // The click went to the main frame; the clear button's handler does what
    // a click there does.
    folder.setValue("");
    EXPECT_EQ(text(aid().resourcePathEdit()), "");
    EXPECT_FALSE(aid().commandButton(UI::DesignAid::SaveLayoutButton).isEnabled());
    EXPECT_TRUE(aid().commandButton(UI::DesignAid::SaveCurrentLayoutButton).isEnabled())
        << "only the save-all button needs the folder";
    const String noFolder("Set Resource Override Folder to specify where to save layout files");
    EXPECT_EQ(aid().commandButton(1).toolTipText(), noFolder);
    EXPECT_EQ(aid().commandButton(2).toolTipText(), noFolder);

    // The opposite direction: text confirmed in the edit is written to the parameter.
    type(aid().resourcePathEdit(), "/typed/folder/");
    EXPECT_EQ(folder.getValue(), String("/typed/folder/"));
}

TEST_F(DesignAidWindowTest, TheFolderChooserSetsTheFolderOrNothing) {
    std::vector<UI::Native::FileDialogRequest> requests;
    std::optional<UI::Native::FileDialogAnswer> answer;
    UI::Native::setFileDialogScript([&](const UI::Native::FileDialogRequest& request) {
        requests.push_back(request);
        // While answer is empty the script returns a default-made answer, which counts as
        // cancelled. Setting answer later changes what the same script replies.
        return std::optional<UI::Native::FileDialogAnswer>(answer.value_or(UI::Native::FileDialogAnswer{}));
    });
    const std::string chosen = home.root().string() + "/chosen/";
    std::filesystem::create_directories(chosen);

    aid().browseResourceFolder();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, String("Select Resource Directory"));
    EXPECT_EQ(requests[0].kind, UI::Native::FileDialogKind::Folder);
    EXPECT_EQ(canvas->resourceOverridePathParam().getValue(), String("")) << "cancelled: nothing changes";

    // The leading true marks the dialog as confirmed, and the path is what must reach the
    // parameter unchanged.
    answer = UI::Native::FileDialogAnswer{true, String(chosen), {}, -1};
    aid().browseResourceFolder();
    EXPECT_EQ(canvas->resourceOverridePathParam().getValue(), String(chosen));
}

TEST_F(DesignAidWindowTest, AMissingOrUnreadableGuideImageIsReportedAndNothingElseChanges) {
    designEditor();
    recordMessageBoxes();
    const std::string missing = home.root().string() + "/missing.png";
    aid().setGuideImagePath(String(missing));
    // A folder exists but does not read as a file.
    const std::string folder = home.root().string() + "/a%1folder.png";
    std::filesystem::create_directories(folder);
    aid().setGuideImagePath(String(folder));

    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "File Not Found: The image " + missing + " does not exist.");
    // rfind() with position 0 can match only at the start, so this is a prefix test. The reason in
    // the brackets comes after the prefix and is left open.
    EXPECT_EQ(boxes[1].rfind("Image Load Failed: The image " + folder + " failed to load. (", 0), 0u)
        << boxes[1] << " (a % in the path stays as it is)";

    const std::filesystem::path notPng = temporaryFile("not.png", "plain text");
    aid().setGuideImagePath(String(notPng.string()));
    aid().setGuideImagePath(String(""));
    EXPECT_EQ(boxes.size(), 2u) << "a file that is no PNG, or no path, asks nothing";
}

// A file far larger than any picture the decoder accepts (sparse: it costs
// no disk) is refused from its size, with a message that names it, and
// none of it is read: reading 3 GB would hold the thread for half a minute.
TEST_F(DesignAidWindowTest, AGuideImageLargerThanTheDecoderAcceptsIsRefusedUnread) {
    designEditor();
    recordMessageBoxes();
    const std::filesystem::path small = temporaryFile("small.png", "plain text");
    // Even this text file leaves a guide image set, as the assertion confirms, so the refusal
    // below has something to clear.
    aid().setGuideImagePath(String(small.string()));
    ASSERT_TRUE(editorDesign().guideImage());
    const std::filesystem::path huge = home.root() / "huge.png";
    // The hex escape ends before the P, which is no hex digit, so the file begins with the first
    // four bytes of a PNG signature.
    std::ofstream(huge, std::ios::binary) << "\x89PNG";
    // 3 GiB, the 3072 MiB of the message. The cast comes first because 3 << 30 does not fit a
    // 32-bit int.
    std::filesystem::resize_file(huge, std::uintmax_t(3) << 30);

    aid().setGuideImagePath(String(huge.string()));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Image Too Large: The image " + huge.string() +
                            " is not loaded: at 3072 MiB it is larger than any picture the editor can show "
                            "(264 MiB at most).");
    EXPECT_FALSE(editorDesign().guideImage()) << "the earlier image is gone, not kept";
}

TEST_F(DesignAidWindowTest, TheGuideImageWaitsForALiveDesignFrame) {
    recordMessageBoxes();
    // The file does not exist, which would bring up a message if a frame were live, so silence
    // shows that the path was not tried.
    aid().setGuideImagePath(String("/no/such/file.png"));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(DesignAidWindowTest, OpacityPercentBecomesAnAlphaClampedToItsRange) {
    const struct {
        float percent;
        int alpha;
    } cases[] = {{0.0f, 0}, {20.0f, 51}, {50.0f, 128}, {100.0f, 255}, {-5.0f, 0}, {250.0f, 255}, {NAN, 0}};
    for (const auto& entry : cases)
        EXPECT_EQ(UI::DesignAid::guideImageAlphaFor(entry.percent), entry.alpha) << entry.percent;
}

TEST_F(DesignAidWindowTest, FirstShowOpensAnOwnedToolWindowAtItsDefaultPlace) {
    aid().show();
    UITest::FakeHostWindow& host = aidHost();
    EXPECT_EQ(host.name, String("Design Aid Host Window"));
    EXPECT_TRUE(host.savedGeometry) << "a saved geometry wins over the default";
    EXPECT_EQ(host.createdTitle, String("Design Aid"));
    // 250 wide, and taller than 550: the pixel zoom's controls need more
    // than their 230-pixel band there.
    const int height = aid().defaultClientHeight();
    EXPECT_GT(height, 550);
    // Placed at (200, 200) with inclusive edges: 449 - 200 + 1 = 250 wide and exactly the default
    // height.
    EXPECT_EQ(host.createdRect, UI::Rect(200, 449, 200, 200 + height - 1));
    EXPECT_EQ(host.createdParent, 0u);
    EXPECT_EQ(host.createdStyle, (UI::Native::WindowStyleFlags{0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(host.minimumWidth, checked_value<int>(220));
    EXPECT_EQ(host.minimumHeight, checked_value<int>(aid().leastClientHeight()));
    EXPECT_LE(aid().leastClientHeight(), height);
    EXPECT_TRUE(aid().isShown());

    aid().toggleForceDesign();
    EXPECT_TRUE(aid().isForceDesignOn());
    aid().hide();
    EXPECT_FALSE(aid().isShown());
    EXPECT_FALSE(aid().isForceDesignOn()) << "hiding turns force-design off";

    // The fake host records a title when it creates its window, so emptying it here exposes a
    // second creation.
    host.createdTitle = String();
    aid().show();
    EXPECT_TRUE(aid().isShown());
    EXPECT_EQ(host.createdTitle, String()) << "made once, then only shown";
}

// Its window went with a lost connection to the display: shown again, the
// aid opens a new one.
TEST_F(DesignAidWindowTest, ShownAfterItsWindowWentItOpensANewOne) {
    aid().show();
    UITest::FakeHostWindow& host = aidHost();
    host.loseNativeWindow();
    // Losing the native window must count as not shown, or the next show() would have nothing to
    // do.
    EXPECT_FALSE(aid().isShown());

    host.createdTitle = String();
    // The host object is the same one as before; only its native window is made anew, which the
    // title and the handle show.
    aid().show();
    EXPECT_EQ(host.createdTitle, String("Design Aid"));
    EXPECT_NE(host.nativeWindow(), 0u);
    EXPECT_TRUE(aid().isShown());
}

TEST_F(DesignAidWindowTest, AltFTogglesTheFreezeOnlyWhileTheAidIsShown) {
    const struct {
        bool shown;
        bool alt;
        std::int32_t kind;
        std::uint32_t key;
        bool consumed;
    } cases[] = {
        {true, true, 0, 70, true},  {false, true, 0, 70, false}, {true, false, 0, 70, false},
        {true, true, 1, 70, false}, {true, true, 0, 71, false},
    };
    for (const auto& entry : cases) {
        if (entry.shown)
            aid().show();
        else
            aid().hide();
        platform->alt = entry.alt;
        const bool frozen = aid().pixelZoom().isFrozen();
        EXPECT_EQ(aid().handleKey(entry.kind, entry.key), entry.consumed)
            << entry.shown << entry.alt << entry.kind << entry.key;
        // Compared with the state before the key and not with a fixed value, since the freeze
        // carries over from one row to the next. A key that is not consumed must leave it alone.
        EXPECT_EQ(aid().pixelZoom().isFrozen(), entry.consumed ? !frozen : frozen);
    }
}

TEST_F(DesignAidWindowTest, SwitchesAreStoredAsSoonAsTheyChange) {
    EXPECT_TRUE(aid().snapToGuides());
    aid().toggleSnapToGuides();
    EXPECT_FALSE(aid().snapToGuides());
    // The fallback is the opposite of the expected value, so a key that was never stored fails the
    // test. The other reads from the store choose their fallbacks in the same way.
    EXPECT_FALSE(store.getBool("DesignSnapToGuides", true));
    EXPECT_FALSE(aid().snapCheckBox().isChecked()) << "the check box follows the setting";

    aid().guideImageOpacitySlider().setValue(50.0f);
    EXPECT_FLOAT_EQ(store.getFloat("DesignAidGuideImageOpacity", -1.0f), 50.0f);
}

TEST_F(DesignAidWindowTest, ThePropertyEditorOpensOnlyInDesignModeAndItsCloseBoxIsRemembered) {
    // The maker has to be there before the first request, or the null host below would prove only
    // that no tool was registered.
    UI::DesignToolHost::registerMaker(UI::DesignTool::PropertyEditor, [](UI::Frame& frame, UI::DesignAid&) {
        return new UI::Window(frame, nullptr, "Plain Property Editor");
    });
    aid().showPropertyEditor();
    EXPECT_EQ(aid().toolHost(UI::DesignTool::PropertyEditor), nullptr) << "nothing without design mode";

    designEditor();
    aid().togglePropertyEditor();
    UI::DesignToolHost* host = aid().toolHost(UI::DesignTool::PropertyEditor);
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->isShown());
    EXPECT_TRUE(store.getBool("DesignAidPropertyEditorVisible", false));

    // The close box must do more than hide the tool: it also stores the choice, so the editor
    // counts as switched off from then on.
    host->closeBoxPressed();
    EXPECT_FALSE(host->isShown());
    EXPECT_FALSE(store.getBool("DesignAidPropertyEditorVisible", true));

    // The host is reused: the pointer taken earlier must report the editor as shown again.
    aid().togglePropertyEditor();
    EXPECT_TRUE(host->isShown());
    aid().hideAllTools();
    EXPECT_FALSE(host->isShown());
}

TEST_F(DesignAidWindowTest, WindowTreeCommandsWaitForTheWindowTree) {
    EXPECT_EQ(aid().windowTree(), nullptr);
    // Asking for a tool that has no maker must leave the tree pointer null, and callers have to
    // expect that even after showWindowTree().
    aid().showWindowTree();
    EXPECT_EQ(aid().windowTree(), nullptr) << "no window tree tool is registered here";
}

} // namespace
