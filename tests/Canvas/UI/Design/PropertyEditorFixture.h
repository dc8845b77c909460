#pragma once

#include "DesignAidFixture.h"

#include "Canvas/UI/Design/PropertyEditor.h"
#include "Canvas/UI/FontSpec.h"
#include "Canvas/UI/Native/dialogs/FileDialogs.h"
#include "Canvas/UI/Native/menus/NativePopupMenu.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Widgets/colorpicker/ColorPicker.h"
#include "Canvas/UI/Widgets/values/Edit.h"

#include "params/PropertySerialization.h"
#include "params/UI/ColorString.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace DesignTest {

inline const String kMixed("[\xE2\x80\xA6]");

enum class Corner { TopLeft = 0, TopRight = 1, BottomLeft = 2 };

// The property editor in a host window of its own, editing windows of the
// fixture's editor frame, which is under design.
class PropertyEditorTest : public DesignAidTest::DesignAidFixture {
protected:
    PropertyEditorTest() {
        // The colour dialog's note is in font 1: the fixed-metrics font too.
        UI::FontSpec spec("Fixed", 12.0f, 1);
        spec.path = WidgetTest::FixedMetricsFontEngine::kPath;
        canvas->setFont(1, std::make_shared<UI::Font>(*canvas, spec));
        UI::ColorPicker::installDialogBuilder();
        canvas->propertySerialization().registerEnum<Corner>("Test Corner",
                                                             {"TopLeft", "TopRight", "BottomLeft"});
        designEditor();
        toolHost = std::make_unique<UITest::FakeHostWindow>(*canvas, "Property Editor Host Window",
                                                            UI::Rect(0, 399, 0, 599));
        editor = new UI::PropertyEditor(*toolHost->frame(), &aid());
    }
    ~PropertyEditorTest() override {
        UI::Native::setFileDialogScript(nullptr);
        UI::Native::NativePopupMenu::setTrackScript(nullptr);
        delete editor;
        toolHost.reset();
        UI::Canvas::setColorPickerDialogBuilder(nullptr);
    }

    UI::Window* made(const char* name, UI::Window* parent = nullptr) {
        return editorWindow(name, parent, UI::Rect(0, 19, 0, 9));
    }
    void select(std::vector<UI::Window*> windows) { aid().setSelection(std::move(windows)); }
    // The shown row of a property, or -1.
    int rowOf(const char* name) const {
        const std::vector<String>& names = editor->rowNames();
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == String(name))
                return static_cast<int>(i);
        return -1;
    }
    String valueOf(const char* name) const {
        const int row = rowOf(name);
        return row < 0 ? String("<none>") : editor->rowValueEdit(static_cast<unsigned>(row)).getText();
    }
    // The user types a value into a row's in-line edit.
    void typeInto(const char* name, const String& text) {
        const int row = rowOf(name);
        ASSERT_GE(row, 0) << name;
        UI::SimpleEdit& edit = editor->rowValueEdit(static_cast<unsigned>(row));
        edit.editStarted.emit();
        edit.setText(text);
        edit.edited.emit();
    }
    // A value set the way a layout sets it, which the editor then shows and
    // replaces.
    void setColorAsLaidOut(UI::Window& window, std::uint32_t color) {
        const Util::PropertySlotRef slot = canvas->propertySerialization().deserializeProperty(
            window, "Color", "Color", UI::colorToString(color, false));
        ASSERT_TRUE(slot.isValid());
        slot.signal->emit();
    }
    bool shown(const UI::Window& widget) const { return editor->isRowWidgetShown(widget); }

    std::unique_ptr<UITest::FakeHostWindow> toolHost;
    UI::PropertyEditor* editor = nullptr;
};

} // namespace DesignTest
