#pragma once

#include "Canvas/UI/Window.h"

#include "kvbase/util/String.h"
#include "kvbase/util/Trackable.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <typeinfo>
#include <vector>

namespace Controller {
class KeyValueCoding;
}

namespace UI {

class ColorPicker;
class ComboBox;
class DesignAid;
class MultiText;
class PushButton;
class ScrollView;
class SimpleEdit;
class SimplePushButton;
class Text;

namespace Native {
class HostWindow;
class PopupMenu;
} // namespace Native

// The design tool that shows and edits the serialisable properties of the
// windows selected in runtime design mode. It lists every property the
// edited windows share, one row each, with the editor that suits its type
// (text, choice list, colour swatch, key-path menu or image chooser), and
// writes a change into every edited window at once through the canvas's
// property serialisation, then reads the rows back. The upper part shows
// where the edited windows sit in the tree and holds the layout-file
// controls (PropertyEditorLayout.cpp).
//
// The 96 rows' widgets are made once and only refilled, so a selection
// change makes no windows. A value typed or picked for windows that are no
// longer the edited ones (the selection moved meanwhile) is not written.
//
// Made by the design aid's tool host as the only window of the frame of the
// "Property Editor Host Window"; it opens that host window itself and owns
// the colour dialog's host window.
//
// User-interface thread only.
class PropertyEditor : public Window {
public:
    static constexpr unsigned kRowCount = 96;
    static constexpr int kRowPitch = 19;
    static constexpr int kMinimumColumnWidth = 50;
    static constexpr int kTextMargin = 5;
    // "[…]": what a row shows when the edited windows differ.
    static const char* const kMixedValue;
    // What a row shows for a value the registry cannot format.
    static const char* const kUnserialisableValue;

    // One entry of the property map.
    struct PropertyRow {
        String typeName;
        String displayType;
        String valueText;
        unsigned windowCount = 0;
    };
    // Keyed by property name, in byte order.
    using PropertyMap = std::map<String, PropertyRow>;

    PropertyEditor(Frame& frame, DesignAid* designAid);
    ~PropertyEditor() override;

    // Lets the design aid make the editor in its "Property Editor Host
    // Window".
    static void registerTool();

    std::vector<Window*> editedWindows() const;
    void updateSelectionText();
    PropertyMap collectProperties() const;
    void rebuildRows();
    void layoutRows(std::size_t count);
    // Writes one row's value into every edited window; without a value, the
    // row's value edit or choice list gives it.
    void applyValue(unsigned row, std::optional<String> value = {});
    void snapshotEditedWindows();

    void pickColor(unsigned row);
    void colorPickerChanged();
    void colorPickerAccepted();
    void colorPickerCancelled();

    void showKeyPathMenu(unsigned row);
    // Null without an object. Keys whose values do not suit the row's
    // property are left out; the walk goes on with the next key.
    std::shared_ptr<Native::PopupMenu> buildKeyPathMenu(Controller::KeyValueCoding* object, unsigned row,
                                                        const String& prefix);
    void browseForImage(unsigned row);
    void setRowFocusOrder();

    // The layout controls.
    void updateLayoutControls();
    void updateSaveButton();
    void resourceOverridePathChanged(const String& folder);
    void layoutKeyCommitted();
    void browseForLayoutFile();
    void loadLayout();
    void saveLayout();
    void selectParent();
    void reparent();

    // The name of a window's class or of a value's type, as the selection
    // text and the key-path menu compare them ("UI::Text").
    static String runtimeTypeName(const std::type_info& type);

    // What the tests and the benchmark look at.
    const std::vector<String>& rowNames() const { return m_rowNames; }
    const std::vector<String>& rowTypes() const { return m_rowTypes; }
    bool hasRowButtons() const { return m_hasRowButtons; }
    // Whether a row's widget is meant to show (the view hides those that
    // lie outside its viewport).
    bool isRowWidgetShown(const Window& widget) const;
    bool isPicking() const { return m_picking; }
    Text& selectedWindowText() const { return *m_selectedWindowText; }
    MultiText& dynamicLayoutText() const { return *m_dynamicLayoutText; }
    SimpleEdit& layoutKeyEdit() const { return *m_layoutKeyEdit; }
    SimplePushButton& layoutBrowseButton() const { return *m_layoutBrowseButton; }
    SimplePushButton& loadLayoutButton() const { return *m_loadLayoutButton; }
    SimplePushButton& saveLayoutButton() const { return *m_saveLayoutButton; }
    SimplePushButton& reparentButton() const { return *m_reparentButton; }
    SimplePushButton& parentButton() const { return *m_parentButton; }
    Text& noPropertiesText() const { return *m_noPropertiesText; }
    ComboBox& selectedWindowsCombo() const { return *m_selectedWindowsCombo; }
    ScrollView& propertiesView() const { return *m_propertiesView; }
    SimpleEdit& rowLabel(unsigned row) const { return *m_rowLabels[row]; }
    SimpleEdit& rowValueEdit(unsigned row) const { return *m_rowValueEdits[row]; }
    ComboBox& rowChoice(unsigned row) const { return *m_rowChoices[row]; }
    PushButton& rowSwatch(unsigned row) const { return *m_rowSwatches[row]; }
    SimplePushButton& rowKeyPathButton(unsigned row) const { return *m_rowKeyPathButtons[row]; }
    SimplePushButton& rowImageButton(unsigned row) const { return *m_rowImageButtons[row]; }
    ColorPicker* colorPicker() const { return m_colorPicker; }
    Native::HostWindow* colorPickerHost() const { return m_colorPickerHost.get(); }
    const String& saveToolTip() const { return m_saveToolTip; }

protected:
    void geometryChanged() override;

private:
    void buildHeader();
    void buildLayoutControls();
    // Places the upper part's rows within the editor's width, and the
    // properties view under them.
    void layoutHeader();
    void buildRows();
    void openHostWindow();
    void buildColorDialog();
    void fillRow(unsigned row, const String& name, const PropertyRow& entry);
    void clearRow(unsigned row);
    void showRowWidget(Window& widget, bool shown);
    // Writes the text into every edited window; "[…]" is never written.
    void writeValue(unsigned row, const String& text);
    // The colour of the pick, written while the windows and the row are
    // still the ones the pick began for.
    void writePickedColor(std::uint32_t color);
    void setSwatchColor(unsigned row, std::uint32_t color);
    // The canvas's resource folder, below which file paths are stored.
    static String resourceFolder();
    // The canonical resource override folder, or empty while none is set.
    String resourceOverrideFolder() const;
    // An open-file chooser owned by the editor's window, starting in the
    // override folder when one is given; empty when cancelled.
    String chooseFile(const char* title, const char* filterName, const char* pattern,
                      const String& overrideFolder) const;
    class Design* liveDesign() const;

    DesignAid* m_designAid;
    Text* m_selectedWindowText = nullptr;
    MultiText* m_dynamicLayoutText = nullptr;
    Text* m_layoutKeyLabel = nullptr;
    SimpleEdit* m_layoutKeyEdit = nullptr;
    SimplePushButton* m_layoutBrowseButton = nullptr;
    SimplePushButton* m_loadLayoutButton = nullptr;
    SimplePushButton* m_saveLayoutButton = nullptr;
    SimplePushButton* m_reparentButton = nullptr;
    SimplePushButton* m_parentButton = nullptr;
    Text* m_noPropertiesText = nullptr;
    ComboBox* m_selectedWindowsCombo = nullptr;
    ScrollView* m_propertiesView = nullptr;
    std::vector<SimpleEdit*> m_rowLabels;
    std::vector<SimpleEdit*> m_rowValueEdits;
    std::vector<ComboBox*> m_rowChoices;
    std::vector<PushButton*> m_rowSwatches;
    std::vector<SimplePushButton*> m_rowKeyPathButtons;
    std::vector<SimplePushButton*> m_rowImageButtons;
    // Per child of the view, in its content order.
    std::vector<bool> m_shownRowWidgets;
    bool m_hasRowButtons = false;
    std::vector<String> m_rowNames;
    std::vector<String> m_rowTypes;
    std::vector<Window*> m_editSnapshot;
    ColorPicker* m_colorPicker = nullptr;
    std::unique_ptr<Native::HostWindow> m_colorPickerHost;
    unsigned m_pickingRow = 0;
    bool m_picking = false;
    bool m_writingPick = false;
    std::uint32_t m_colorBeforePicking = 0;
    // The windows and the property a pick began for.
    std::vector<Window*> m_pickWindows;
    String m_pickProperty;
    bool m_overrideFolderSet = false;
    // Every connection the editor makes; cut as its destruction starts.
    Trackable::Token m_links;
    bool m_layoutKeySet = false;
    String m_saveToolTip = "Save all layouts";
};

} // namespace UI
