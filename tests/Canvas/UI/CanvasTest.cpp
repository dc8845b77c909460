/*
 * Exercises one canvas through fakes that record what it asks for: fonts made, host windows
 * created, folders passed to the string cache. The fixture provides the canvas and a first host
 * window whose frame is already registered with it. The tests use that pair, or add further host
 * windows to see how the canvas tracks frames that come and go. Settings travel through the config
 * store, and where a canvas takes them up while it is built, the test stores them before building
 * a canvas of its own. The later tests cover the helper windows made on demand, which are the
 * design aid, the palette editor and the tooltip frame.
 */
#include "CanvasFixture.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/FrameDesign.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Palette.h"
#include "Canvas/UI/Window.h"

#include "params/StringParam.h"
#include "params/StyleSheet.h"

#include "kvbase/util/ConfigFile.h"
#include "kvbase/util/ResourceArchive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/any.hpp>

#include <filesystem>
#include <fstream>
#include <memory>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using UITest::RecordingWindow;

namespace {

class CanvasTest : public UITest::CanvasFixture {
protected:
    // Builds a canvas besides the fixture's, without any frame. The name matters, since per-canvas
    // settings are looked up under keys that end in it.
    std::unique_ptr<UI::Canvas> makeCanvas(const String& name, UI::StringCacheSettings cache = {}) {
        return std::make_unique<UI::Canvas>(name, 0, 0, String(), "UI/Layout", cache);
    }
};

TEST_F(CanvasTest, AKeyKeepsTheFirstValueStoredUnderIt) {
    canvas->setValueForKey("dsp", 1);
    // The second store is dropped, not merged or reported, so setValueForKey cannot be used to
    // update a value. An unknown key answers with an empty any.
    canvas->setValueForKey("dsp", 2);
    EXPECT_EQ(boost::any_cast<int>(canvas->valueForKey("dsp")), 1);
    EXPECT_TRUE(canvas->valueForKey("other").empty());
    EXPECT_EQ(canvas->allKeys(), std::set<String>{"dsp"});
    // Frames answer key paths from the canvas.
    EXPECT_EQ(boost::any_cast<int>(frame().valueForKeyPath("dsp")), 1);
}

TEST_F(CanvasTest, TheFirstFrameInstallsOneFontUnderThreeIndexes) {
    // The fixture's frame has already caused this one font to be made. Another frame on the same
    // canvas adds none, which the size check after it shows.
    EXPECT_THAT(services->fontsMade, ElementsAre("Arial 11"));
    UITest::FakeHostWindow second(*canvas, "Second");
    EXPECT_EQ(services->fontsMade.size(), 1u);
    UI::Font* font = canvas->font(0u);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(canvas->font(2u, true), font);
    // Nothing is installed under 7, so the plain look-up falls back to the installed font. Passing
    // true asks for exactly that index and gives null instead.
    EXPECT_EQ(canvas->font(7u), font);
    EXPECT_EQ(canvas->font(7u, true), nullptr);
    EXPECT_EQ(canvas->font({}), font);

    // Fonts arrive with the first frame. A canvas without one has nothing to fall back to, so even
    // index 0 is null.
    const std::unique_ptr<UI::Canvas> empty = makeCanvas("Empty");
    EXPECT_EQ(empty->font(0u), nullptr);
}

TEST_F(CanvasTest, FallbackFontsAreBuiltOnceAndOnlyWhenAsked) {
    // Drops the "Arial 11" entry left by the fixture's frame, so that the lists below hold
    // fallback fonts alone.
    services->fontsMade.clear();
    EXPECT_EQ(canvas->fallbackFont(3u), nullptr); // builds nothing, nothing under 0
    UI::Font* gulim = canvas->fallbackFont(1u);
    EXPECT_NE(gulim, nullptr);
    EXPECT_EQ(canvas->fallbackFont(1u), gulim);
    EXPECT_THAT(services->fontsMade, ElementsAre("New Gulim/Arial"));
    // Asking for index 0 builds the font that other indexes fall back to. Index 3 answered null
    // above and now gives this font, so the answer for an index without a font of its own depends
    // on what was asked for earlier.
    UI::Font* unicode = canvas->fallbackFont(0u);
    EXPECT_EQ(canvas->fallbackFont(3u), unicode);
    EXPECT_THAT(services->fontsMade, ElementsAre("New Gulim/Arial", "Arial Unicode MS/Arial"));
}

TEST_F(CanvasTest, PaletteCallsForwardAndAnswerNothingWithoutAPalette) {
    canvas->setPaletteColor("Accent", 0xFF102030u);
    canvas->setPaletteAlpha("Shade", 40);
    canvas->setPaletteInt("Inset", 3);
    // Storing an empty value unsets the entry: the 3 is gone and the look-up reports an invalid
    // value.
    canvas->setPaletteInt("Inset", {});
    auto* window = make("W", nullptr, UI::Rect(0, 9, 0, 9));
    EXPECT_EQ(window->paletteColor("Accent"), checked_value<std::uint32_t>(0xFF102030u));
    EXPECT_EQ(canvas->getPaletteAlpha("Shade"), checked_value<std::uint8_t>(40));
    EXPECT_FALSE(canvas->getPaletteInt("Inset").valid);
    // The names are appended, so what the caller had in the vector stays in front. Just the colour
    // is listed, not the alpha "Shade" or the unset "Inset".
    std::vector<String> names{"Existing"};
    canvas->paletteColorNames(names);
    EXPECT_THAT(names, ElementsAre("Existing", "Accent"));

    // With no palette the setter does nothing and look-ups give an invalid value, also when they
    // come through a window.
    canvas->setPalette(nullptr);
    canvas->setPaletteColor("Accent", 1);
    EXPECT_FALSE(window->paletteColor("Accent").valid);
    delete window;
}

TEST_F(CanvasTest, PoppingAWindowThatIsNotOnTopChangesNothing) {
    auto* a = make("A", nullptr, UI::Rect(0, 9, 0, 9));
    auto* b = make("B", nullptr, UI::Rect(0, 9, 0, 9));
    // The list runs from the bottom of the stack to the top. A pop names the window it expects on
    // top and is ignored if another is there, so pops have to come in the reverse order of the
    // pushes.
    canvas->pushDrawingWindow(a);
    canvas->pushDrawingWindow(b);
    canvas->popDrawingWindow(a);
    EXPECT_THAT(canvas->drawingWindows(), ElementsAre(a, b));
    canvas->popDrawingWindow(b);
    EXPECT_THAT(canvas->drawingWindows(), ElementsAre(a));
    delete a;
    delete b;
}

TEST_F(CanvasTest, ADestroyedFrameIsNoLongerMainOrKeyForward) {
    auto second = std::make_unique<UITest::FakeHostWindow>(*canvas, "Second");
    canvas->setMainFrame(second->frame());
    canvas->setKeyForwardFrame(second->frame());
    EXPECT_EQ(canvas->frames().size(), 2u);
    // Destroying the host window takes its frame along. The canvas must clear both pointers and
    // its list entry at that moment, or they would dangle.
    second.reset();
    EXPECT_EQ(canvas->mainFrame(), nullptr);
    EXPECT_EQ(canvas->keyForwardFrame(), nullptr);
    EXPECT_THAT(canvas->frames(), ElementsAre(&frame()));
}

TEST_F(CanvasTest, TheResourceOverrideSettingPointsTheArchiveAtAFolder) {
    const std::filesystem::path folder = home.root() / "resources";
    std::filesystem::create_directories(folder / "UI");
    // The stream is a temporary, destroyed at the end of this statement. That closes the file, so
    // its text is complete on disk before the canvas below reads it.
    std::ofstream(folder / "UI" / "StyleSheet.json")
        << R"({"Classes":[{"ClassName":"Window","Properties":[)"
        << R"({"PropertyName":"ToolTip","PropertyType":"String","Value":"from disk"}]}]})";
    // The key ends in the canvas name and is stored before that canvas is built, since its style
    // sheet is already read from the folder by the time it is checked.
    Util::ConfigFile("SOFTWARE/Quorlan")
        .setString("ResourceOverridePath.Overridden", folder.string().c_str());

    const std::unique_ptr<UI::Canvas> overridden = makeCanvas("Overridden");
    // Held by reference to the one shared archive, so the check after setValue sees the new folder
    // without fetching the settings again. The folder is kept with a slash at its end.
    const Util::ResourceArchive::Settings& settings = Util::ResourceArchive::instance().settings();
    EXPECT_TRUE(settings.overrideEnabled());
    EXPECT_EQ(settings.overrideFolder(), String(folder.string().c_str()) + "/");
    EXPECT_EQ(overridden->styleSheet()->get<String>("Window", "ToolTip"), checked_value<String>("from disk"));

    // A change applies at once; empty leaves every look-up in the archive.
    overridden->resourceOverridePathParam().setValue("");
    EXPECT_EQ(settings.overrideFolder(), "");
    // The change is also written back to the config. The default "?" tells a stored empty string
    // from a key that is missing.
    EXPECT_EQ(Util::ConfigFile("SOFTWARE/Quorlan").getString("ResourceOverridePath.Overridden", "?"), "");
}

TEST_F(CanvasTest, TheSystemFontRendererSettingTurnsTheStringCacheOff) {
    const UI::StringCacheSettings wanted{true, checked_value<String>("/tmp/cache")};
    const std::unique_ptr<UI::Canvas> cached = makeCanvas("Cached", wanted);
    EXPECT_NE(cached->stringMeasurementCache(), nullptr);
    ASSERT_EQ(services->stringCacheFolders.size(), 1u);
    EXPECT_EQ(services->stringCacheFolders[0], checked_value<String>("/tmp/cache"));

    // This setting wins over the cache settings the caller passes. Its key holds no canvas name.
    // The second canvas gets the same settings as the first, yet the services are not asked for a
    // cache again, so the count stays at 1.
    Util::ConfigFile("SOFTWARE/Quorlan").setBool("ForceSystemFontRenderer", true);
    const std::unique_ptr<UI::Canvas> uncached = makeCanvas("Uncached", wanted);
    EXPECT_EQ(uncached->stringMeasurementCache(), nullptr);
    EXPECT_EQ(services->stringCacheFolders.size(), 1u);
}

TEST_F(CanvasTest, RefreshingDesignModesRereadsFramesNotExcludedFromDesign) {
    UITest::FakeHostWindow tool(*canvas, "Tool");
    // The exclusion has to be in place before the refresh, which passes over such frames. Tool
    // therefore keeps its old value while the fixture's frame takes up the new one.
    tool.frame()->setDesignExcluded(true);
    Util::ConfigFile("SOFTWARE/Quorlan").setUInt("PreventRuntimeDesign", 1);
    canvas->refreshDesignModes();
    EXPECT_TRUE(frame().design().preventRuntimeDesign());
    EXPECT_FALSE(tool.frame()->design().preventRuntimeDesign());
    EXPECT_FALSE(frame().design().isActive());
}

TEST_F(CanvasTest, TheCaptureRectangleIsTheWholeFrameUntilOneIsSet) {
    // Rectangles are given as left, right, top, bottom with both ends included, so this frame is
    // 40 by 30 pixels.
    UITest::FakeHostWindow tool(*canvas, "Tool", UI::Rect(0, 39, 0, 29));
    UI::FrameDesign& design = tool.frame()->design();
    EXPECT_EQ(design.captureRect(), UI::Rect(0, 39, 0, 29));
    design.setCaptureRect(UI::Rect(10, 109, 20, 69));
    EXPECT_EQ(design.captureRect(), UI::Rect(10, 109, 20, 69));
    // Clearing the rectangle brings back the default, which is worked out from the frame when
    // asked and not stored. The frame is resized after the clearing, and the answer is still the
    // new 10 by 5.
    design.setCaptureRect({});
    tool.frame()->setFrameRect(UI::Rect(0, 9, 0, 4));
    EXPECT_EQ(design.captureRect(), UI::Rect(0, 9, 0, 4)) << "follows the frame's size";
}

TEST_F(CanvasTest, TheDesignAidIsMadeOnceAndForgetsFramesThatGo) {
    const std::shared_ptr<UI::DesignAidLink> link = canvas->designAid();
    ASSERT_NE(link, nullptr);
    // The first call creates a host window and has the services make an aid for its frame. Later
    // calls hand out the same link, so the counts below stay at 1.
    EXPECT_EQ(canvas->designAid(), link);
    ASSERT_EQ(platform->hostWindows.size(), 1u);
    EXPECT_EQ(platform->hostWindows[0]->name, "Design Aid Host Window");
    ASSERT_EQ(services->designAidFrames.size(), 1u);
    EXPECT_EQ(services->designAidFrames[0], platform->hostWindows[0]->frame());
    auto* aid = static_cast<UITest::FakeDesignAid*>(link.get());

    auto second = std::make_unique<UITest::FakeHostWindow>(*canvas, "Second");
    // The mouse entering a frame makes it the one the aid samples. The aid holds plain pointers to
    // that frame and to the live design frame, so both must be cleared when the frame goes.
    second->frame()->onMouseEnteredHost();
    EXPECT_EQ(aid->sampled, second->frame());
    aid->setLiveDesignFrame(second->frame());
    second.reset();
    EXPECT_EQ(aid->sampled, nullptr);
    EXPECT_EQ(aid->liveDesignFrame(), nullptr);

    // An excluded frame does not become the loupe's source.
    UITest::FakeHostWindow tool(*canvas, "Tool");
    tool.frame()->setDesignExcluded(true);
    tool.frame()->onMouseEnteredHost();
    EXPECT_EQ(aid->sampled, nullptr);
}

TEST_F(CanvasTest, DialogsAreParentedToTheActiveFrameOrTheMainFrame) {
    canvas->setMainFrame(&frame());
    UITest::FakeHostWindow other(*canvas, "Other");
    other.open();
    // Opening Other is not enough. Until the platform reports it as active, the main frame's
    // window is the answer.
    EXPECT_EQ(canvas->dialogParentWindow(), host->nativeWindow());

    platform->active = other.nativeWindow();
    EXPECT_EQ(canvas->dialogParentWindow(), other.nativeWindow());

    const UI::Native::WindowHandle popup = 9999;
    // An active window that belongs to no frame is followed up through its parents until one does:
    // 9999 leads to Other.
    platform->parents[popup] = other.nativeWindow();
    platform->active = popup;
    EXPECT_EQ(canvas->dialogParentWindow(), other.nativeWindow());

    const UI::Native::WindowHandle hostApplication = 5555;
    platform->parents[other.nativeWindow()] = hostApplication;
    // An embedded host is a child inside another application's window, so the dialog goes to the
    // window around it. The active window is still 9999, and the path is now 9999, Other, 5555.
    other.embedded = true;
    EXPECT_EQ(canvas->dialogParentWindow(), hostApplication);

    // This handle is no frame's window and has no parent on record, so the search ends with
    // nothing and the main frame's window is used.
    platform->active = 4242; // not ours
    EXPECT_EQ(canvas->dialogParentWindow(), host->nativeWindow());
}

TEST_F(CanvasTest, ThePaletteEditorIsOpenedOnceWithItsSavedGeometry) {
    canvas->setMainFrame(&frame());
    canvas->showPaletteEditor(frame());
    ASSERT_EQ(platform->hostWindows.size(), 1u);
    UITest::FakeHostWindow& editorHost = *platform->hostWindows[0];
    EXPECT_EQ(editorHost.name, "PaletteEditor Host Window");
    EXPECT_TRUE(editorHost.savedGeometry);
    EXPECT_EQ(editorHost.createdTitle, "Palette Editor");
    // The rectangle is 410 by 400 pixels, so the editor opens at exactly its minimum width and
    // above its minimum height of 250.
    EXPECT_EQ(editorHost.createdRect, UI::Rect(100, 509, 100, 499));
    // A top-level tool window (not a dialog) owned by the caller's window.
    EXPECT_EQ(editorHost.createdParent, 0u);
    EXPECT_EQ(editorHost.createdOwner, host->nativeWindow());
    EXPECT_EQ(editorHost.createdStyle[1], 1);
    EXPECT_EQ(editorHost.createdStyle[7], 0);
    EXPECT_EQ(editorHost.minimumWidth, checked_value<int>(410));
    EXPECT_EQ(editorHost.minimumHeight, checked_value<int>(250));
    ASSERT_NE(editorHost.frame()->modalOverlay(), nullptr);
    EXPECT_EQ(editorHost.frame()->modalOverlay()->getName(), "PaletteEditor");
    EXPECT_TRUE(editorHost.frame()->isDesignExcluded());
    EXPECT_TRUE(editorHost.visible);

    // Hiding keeps the host window. The second call finds it and shows it again, so the editor
    // keeps its state and no second host appears.
    editorHost.hide();
    canvas->showPaletteEditor(frame());
    EXPECT_EQ(platform->hostWindows.size(), 1u);
    EXPECT_TRUE(editorHost.visible);
}

TEST_F(CanvasTest, AnEmbeddedCallerLendsTheWindowAroundItAsThePaletteEditorsOwner) {
    const UI::Native::WindowHandle hostApplication = 5555;
    // No main frame is set here, so the owner can come from the calling frame alone. As with
    // dialogs, an embedded caller is replaced by the window around it, while the editor itself
    // still has no parent.
    host->embedded = true;
    platform->parents[host->nativeWindow()] = hostApplication;
    canvas->showPaletteEditor(frame());
    ASSERT_EQ(platform->hostWindows.size(), 1u);
    EXPECT_EQ(platform->hostWindows[0]->createdOwner, hostApplication);
    EXPECT_EQ(platform->hostWindows[0]->createdParent, 0u);
}

TEST_F(CanvasTest, WithoutHostWindowsThereIsNoTooltipFrame) {
    // With the platform making no host windows, the tooltip frame and the design aid are null.
    // Installing a tooltip window then has no effect and does not take the window over, so the
    // test still deletes it.
    platform->makesHostWindows = false;
    EXPECT_EQ(canvas->toolTipFrame(), nullptr);
    auto* window = make("W", nullptr, UI::Rect(0, 9, 0, 9));
    canvas->setToolTipWindow(window);
    EXPECT_EQ(canvas->toolTipWindow(), nullptr);
    EXPECT_EQ(canvas->designAid(), nullptr);
    delete window;
}

} // namespace
