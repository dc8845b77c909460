/*
 * Opens the palette editor over a mapped main window, inspects its X window with xdotool, xwininfo
 * and xprop, and saves the palette with a real click. The fixture prepares the font, dialog
 * builder, services and palette before it creates the main host. The host and the test share the
 * canvas's config file, which is where the saved palette is looked for.
 */
#include "Canvas/UI/Widgets/x11/WidgetOnXFixture.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/CanvasServices.h"
#include "Canvas/UI/Design/DesignCanvasServices.h"
#include "Canvas/UI/Design/PaletteEditor.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "Canvas/UI/Palette.h"
#include "Canvas/UI/Widgets/buttons/SimplePushButton.h"
#include "Canvas/UI/Widgets/colorpicker/ColorPicker.h"
#include "kvbase/util/ConfigFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using UI::Native::NativeHostWindow;
using WidgetTest::valueAfter;

// The library's design-tool services over a canvas with a main window on
// the display, as the plug-in opens the editor.
class PaletteEditorOnX : public WidgetTest::WidgetOnXFixture {
protected:
    void SetUp() override {
        WidgetOnXFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The colour dialog's note is in font 1.
        UI::FontSpec spec("Fixed", 12.0f, 1);
        spec.path = WidgetTest::FixedMetricsFontEngine::kPath;
        canvas->setFont(1, std::make_shared<UI::Font>(*canvas, spec));
        // The builder and the services are installed through static calls and outlast the fixture,
        // so TearDown() has to clear both.
        UI::ColorPicker::installDialogBuilder();
        UI::CanvasServices::install(std::make_shared<UI::DesignCanvasServices>());
        auto palette = std::make_unique<UI::Palette>();
        // The value is ARGB. The test expects this colour to be saved as "#AA0000", without the
        // alpha byte FF.
        palette->SetColor("Accent", 0xFFAA0000u);
        palette->SetAlpha("DimAlpha", 128);
        canvas->setPalette(std::move(palette));

        auto frame =
            std::make_unique<UI::Frame>(*canvas, UI::Point{}, String("Main Frame"), UI::Rect(0, 199, 0, 99));
        UI::Frame* main = frame.get();
        host = std::make_unique<NativeHostWindow>(*canvas, "Main", std::move(frame), canvas->configFile(),
                                                  system);
        bool mapped = false;
        host->mapped.connect([&mapped] { mapped = true; }, lifetime.trackableInternals());
        host->create(0, 0, "Palette Test Main", UI::Rect(20, 219, 20, 119), false, true,
                     UI::Native::WindowStyleFlags{0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0}, false);
        // The main window has to be on the display before a test opens the editor over it.
        ASSERT_TRUE(pumpUntil([&mapped] { return mapped; }));
        main->setPaintingEnabled(true);
        canvas->setMainFrame(main);
    }
    void TearDown() override {
        // The canvas deletes the editor's host window; the main one goes first.
        host.reset();
        WidgetOnXFixture::TearDown();
        // Cleared only after the base teardown, so the services are still installed while that
        // runs.
        UI::CanvasServices::install(nullptr);
        UI::Canvas::setColorPickerDialogBuilder(nullptr);
    }

    // Finds the editor as the modal overlay of one of the canvas's frames and returns the first
    // match, or null when no frame carries one. The pointer is only borrowed.
    UI::PaletteEditor* openedEditor() const {
        for (UI::Frame* frame : canvas->frames()) {
            // The cast gives null both for a frame without an overlay and for an overlay of
            // another type, so such frames are passed over.
            if (auto* editor = dynamic_cast<UI::PaletteEditor*>(frame->modalOverlay()))
                return editor;
        }
        return nullptr;
    }

    std::unique_ptr<NativeHostWindow> host;
    const Trackable lifetime;
};

TEST_F(PaletteEditorOnX, OpensAsPaletteEditorAndItsSaveButtonTakesAClick) {
    canvas->configFile()->setString("HostWindowGeometry/PaletteEditor Host Window.Geometry", String(""));
    canvas->showPaletteEditor(*host->frame());
    UI::PaletteEditor* editor = openedEditor();
    ASSERT_NE(editor, nullptr);

    std::string id;
    // A window can be found by name before it is shown, so the wait also asks for IsViewable,
    // which X reports once the window and its ancestors are mapped.
    ASSERT_TRUE(pumpUntil([&] {
        id = output("xdotool search --name '^Palette Editor$'");
        return !id.empty() && output("xwininfo -id " + id).find("IsViewable") != std::string::npos;
    }));
    // xdotool prints one id per line; the first is kept, without its newline, for the comparison
    // and the commands below.
    id = id.substr(0, id.find('\n'));
    EXPECT_EQ(id, idText(editor->frame().nativeWindow()));
    // A top-level tool window that belongs to the main window.
    const std::string properties = output("xprop -id " + id + " WM_TRANSIENT_FOR _NET_WM_WINDOW_TYPE");
    // xprop prints this text when WM_TRANSIENT_FOR is set. The check is that an owner exists, not
    // which window it is.
    EXPECT_NE(properties.find("window id # 0x"), std::string::npos) << properties;
    EXPECT_NE(properties.find("_NET_WM_WINDOW_TYPE_UTILITY"), std::string::npos) << properties;
    const std::string info = output("xwininfo -id " + id);
    EXPECT_EQ(valueAfter(info, "Width:"), 410) << info;
    EXPECT_EQ(valueAfter(info, "Height:"), 400) << info;
    // The X window can have its size before the editor has handled the event and laid itself out.
    // The button's position is read next, so the layout has to be settled first.
    ASSERT_TRUE(pumpUntil([&] { return editor->width() == 410 && editor->height() == 400; }));

    // The editor and its window are both 410 x 400, so the middle of the button's rectangle serves
    // directly as the window-relative point xdotool needs.
    const UI::Rect save = editor->saveButton().frameRect();
    const int x = (save.left + save.right) / 2;
    const int y = (save.top + save.bottom) / 2;
    ASSERT_TRUE(run("xdotool mousemove --sync --window " + id + " " + std::to_string(x) + " " +
                    std::to_string(y) + " click 1"));
    // The click is handled only while the loop is pumped, so the enable flag is awaited before the
    // saved colour is read.
    EXPECT_TRUE(
        pumpUntil([&] { return canvas->configFile()->getBool("Palette/CustomPaletteEnable", false); }));
    EXPECT_EQ(canvas->configFile()->getString("Palette/Color.Accent", String("")), String("#AA0000"));

    // Opening it again shows the same editor.
    canvas->showPaletteEditor(*host->frame());
    EXPECT_EQ(openedEditor(), editor);
}

} // namespace
