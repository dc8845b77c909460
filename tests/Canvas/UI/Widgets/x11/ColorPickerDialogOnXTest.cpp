/*
 * Opens the color picker dialog through the canvas and follows its window on the X display from
 * creation to destruction. The fixture installs the dialog builder that openColorPickerDialog()
 * relies on and removes it afterwards. The test compares the toolkit's own view of the window with
 * what xwininfo reports, then hides it in two ways and reads back the geometry stored when the
 * native window is destroyed.
 */
#include "WidgetOnXFixture.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "Canvas/UI/Widgets/buttons/SimplePushButton.h"
#include "Canvas/UI/Widgets/colorpicker/ColorPicker.h"
#include "kvbase/util/ConfigFile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using UI::Native::NativeHostWindow;

using WidgetTest::valueAfter;

class ColorPickerDialogOnX : public WidgetTest::WidgetOnXFixture {
protected:
    void SetUp() override {
        WidgetOnXFixture::SetUp();
        UI::ColorPicker::installDialogBuilder();
    }
    void TearDown() override {
        // The builder is set on the Canvas class and not on one canvas, so it would outlast this
        // test if it stayed.
        UI::Canvas::setColorPickerDialogBuilder(nullptr);
        WidgetOnXFixture::TearDown();
    }

    // Polls xwininfo until the window is viewable. If that never happens the last output is
    // returned all the same, and the caller's checks fail with it as their message.
    std::string viewableInfo(const std::string& title) {
        std::string info;
        pumpUntil([&] {
            info = output("xwininfo -name '" + title + "'");
            return info.find("IsViewable") != std::string::npos;
        });
        return info;
    }
};

TEST_F(ColorPickerDialogOnX, OpensAsChooseColorAndHidesOnAcceptAndClose) {
    const String geometryKey("HostWindowGeometry/Color Picker.Geometry");
    // Set before the dialog opens, so that the geometry read back at the end has to come from this
    // dialog's window.
    canvas->configFile()->setString(geometryKey, String(""));

    UI::Canvas::ColorPickerDialog dialog = canvas->openColorPickerDialog({0xFFFF0000u, 0x80112233u});
    ASSERT_NE(dialog.host, nullptr);
    ASSERT_NE(dialog.picker, nullptr);
    auto* host = dynamic_cast<NativeHostWindow*>(dialog.host.get());
    ASSERT_NE(host, nullptr);
    ASSERT_NE(host->nativeWindow(), 0u);
    EXPECT_EQ(dialog.picker->getName(), String("ColorPicker"));
    EXPECT_EQ(&dialog.picker->frame(), host->frame());
    EXPECT_EQ(dialog.picker->swatches().size(), 2u);
    EXPECT_EQ(host->title(), String("Choose Color"));
    EXPECT_FALSE(host->isVisible());

    host->show(true);
    const std::string info = viewableInfo("Choose Color");
    EXPECT_EQ(valueAfter(info, "Width:"), 400) << info;
    EXPECT_EQ(valueAfter(info, "Height:"), 300) << info;
    // The X server can report the new size before the picker has been laid out to it, so the loop
    // runs until both agree.
    ASSERT_TRUE(pumpUntil([&] { return dialog.picker->width() == 400 && dialog.picker->height() == 300; }));

    // Accept and the close button hide the window and keep it.
    dialog.picker->acceptButton()->clicked.emit();
    // Checked without running the loop: the window is hidden by the time emit() returns, whereas
    // the close request below is given time in the loop.
    EXPECT_FALSE(host->isVisible());
    EXPECT_EQ(dialog.picker->result(), 0);
    host->show(true);
    host->requestClose();
    EXPECT_TRUE(pumpUntil([&] { return !host->isVisible(); }));
    EXPECT_NE(host->nativeWindow(), 0u);

    // Each call makes a dialog of its own.
    UI::Canvas::ColorPickerDialog second = canvas->openColorPickerDialog({});
    ASSERT_NE(second.host, nullptr);
    EXPECT_NE(second.host.get(), dialog.host.get());
    EXPECT_NE(second.picker, dialog.picker);
    second.host.reset();

    // The geometry goes under the dialog's settings name.
    host->destroyNativeWindow();
    const String saved = canvas->configFile()->getString(geometryKey, String(""));
    bool ok = false;
    // The flag tells a string that does not parse from a rectangle of the wrong size.
    const UI::Rect rect = UI::Rect::fromString(saved, &ok);
    ASSERT_TRUE(ok) << saved.toStdString();
    EXPECT_EQ(rect.width(), 400);
    EXPECT_EQ(rect.height(), 300);
    dialog.host.reset();
}

} // namespace
