/*
 * Checks that preparing a canvas for the editor registers the Tamsel window types with its
 * factory, and that an editor opened on it afterwards gets a Tamsel focus indicator.
 */
#include "Canvas/UI/CanvasFixture.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Tamsel/panels/FocusIndicator.h"
#include "Canvas/UI/WindowFactory.h"
#include "monitor/PluginFactoryImpl.h"

#include <gtest/gtest.h>

namespace {

class EditorCanvasTest : public UITest::CanvasFixture {};

TEST_F(EditorCanvasTest, PreparingTheEditorCanvasSwitchesTheStyleFamilyOn) {
    PluginFactoryImpl factory(0);
    // A null canvas must be accepted and leave the fixture's canvas unregistered.
    factory.prepareEditorCanvas(nullptr);

    EXPECT_FALSE(canvas->windowFactory().isRegistered("Tamsel Label"));
    factory.prepareEditorCanvas(canvas.get());
    EXPECT_TRUE(canvas->windowFactory().isRegistered("Tamsel Label"));
    EXPECT_TRUE(canvas->windowFactory().isRegistered("Window Stack"));

    UITest::FakeHostWindow editor(*canvas, "Editor");
    editor.open();
    // Fatal, because the next line dereferences the frame.
    ASSERT_NE(editor.frame(), nullptr);
    EXPECT_NE(dynamic_cast<UI::Tamsel::FocusIndicator*>(editor.frame()->focusIndicator()), nullptr);
}

} // namespace
