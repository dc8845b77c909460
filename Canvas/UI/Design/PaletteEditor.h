#pragma once

#include "Canvas/UI/Design/PaletteEditorEntry.h"
#include "Canvas/UI/Native/windows/SimpleTimer.h"
#include "Canvas/UI/Palette.h"
#include "Canvas/UI/Window.h"

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Controller {
class BoolParamMemory;
}
namespace Util {
class ConfigFile;
}

namespace UI {

class Box;
class Button;
class CheckBox;
class ColorPicker;
class ListBox;
class SimpleEdit;
class SimplePushButton;
class Text;

namespace Native {
class HostWindow;
}

// The developer's palette editor: a list of every entry of the canvas's live
// palette, searchable, with colours set through the "Choose Color" dialog or
// picked from the screen (find selects the entries of the colour under the
// pointer, grab sets the selected ones to it), alphas, ints and bools edited
// in their rows, resets to the values the palette had when the editor
// opened, and the custom palette saved to, loaded from and cleared in the
// settings store. Every change goes straight into the live palette; the
// canvas's windows re-read their colours on the next tick of a 250 ms timer,
// so a burst of changes costs one redraw.
//
// It fills the frame of the canvas's "PaletteEditor Host Window"
// (Canvas::showPaletteEditor) and owns the colour dialog's host window.
//
// User-interface thread only.
class PaletteEditor : public Window {
public:
    using Entry = PaletteEditorEntry;
    using EntryKind = PaletteEditorEntry::Kind;
    // The colour of the screen pixel at a screen point, alpha 0xFF.
    using ScreenPixelReader = std::function<std::uint32_t(Point screenPoint)>;

    static constexpr std::uint32_t kBackgroundColor = 0xFFBBBBBBu;
    static constexpr std::uint32_t kRefreshIntervalMs = 250;

    // Empty key names take the store's defaults ("Palette/CustomPaletteEnable"
    // and "Palette"). The timer services are the thread's own unless given.
    PaletteEditor(Frame& frame, Window* parent, std::shared_ptr<Util::ConfigFile> settings,
                  const String& enableKey = String(), const String& paletteKey = String(),
                  SimpleTimerServices timerServices = {});
    ~PaletteEditor() override;

    void draw(DrawContext& dc) override;
    void geometryChanged() override;
    bool leftButtonUp(Point point, std::uint32_t flags) override;
    bool mouseMove(Point point, std::uint32_t flags) override;

    // The handlers of the children's signals.
    void updateSelection();
    void openColorDialog();
    void fillList();
    void resetEntries(bool selectedOnly);
    void startFind();
    void startGrab();
    void onResetAll();
    void savePalette();
    void exportToClipboard();
    void onLoad();
    void setSelectedColors(std::uint32_t color);
    void forgetSelectedColors();
    void revertSelectedColors();
    void onEntryValueChanged(std::size_t index);
    void refreshIfPending();
    // Every top-level window of every frame of the canvas re-reads its
    // colours, with its children.
    void refreshAllWindows();

    const std::vector<Entry>& entries() const { return m_entries; }
    const std::map<std::uint32_t, std::uint32_t>& rememberedColors() const { return m_rememberedColors; }
    const Palette& referencePalette() const { return m_referencePalette; }
    bool refreshPending() const { return m_refreshPending; }
    // 0 none, 1 find, 2 grab.
    int dragMode() const { return m_dragMode; }
    const String& enableKey() const { return m_enableKey; }
    const String& paletteKey() const { return m_paletteKey; }

    ListBox& list() const { return *m_list; }
    SimpleEdit& searchEdit() const { return *m_searchEdit; }
    Text& searchLabel() const { return *m_searchLabel; }
    SimplePushButton& setColorButton() const { return *m_setColor; }
    SimplePushButton& resetItemButton() const { return *m_resetItem; }
    SimplePushButton& findButton() const { return *m_find; }
    SimplePushButton& grabButton() const { return *m_grab; }
    Box& swatch() const { return *m_swatch; }
    Text& colorText() const { return *m_colorText; }
    Text& countLabel() const { return *m_countLabel; }
    SimplePushButton& resetAllButton() const { return *m_resetAll; }
    SimplePushButton& saveButton() const { return *m_save; }
    SimplePushButton& loadButton() const { return *m_load; }
    CheckBox& autoSelectCheckBox() const { return *m_autoSelect; }
    // Null when the canvas could not build the dialog.
    ColorPicker* colorPicker() const { return m_picker; }
    Native::HostWindow* colorDialogHost() const { return m_dialogHost.get(); }

    // Where find and grab read the screen; the display's pixels unless set.
    void setScreenPixelReader(ScreenPixelReader reader) { m_readPixel = std::move(reader); }

private:
    void buildChildren();
    void buildColorDialog();
    // Rebuilds the entries from the live palette and connects their
    // parameters; earlier entries' connections end.
    void buildEntries();
    // The first row showing the entry; none when it is filtered out.
    checked_value<unsigned int> rowOf(const Entry& entry) const;
    bool isRowSelected(const Entry& entry) const;
    bool colorDialogShown() const;
    // Drag mode 1 (find) or 2 (grab), unless a drag or another capture is
    // under way.
    void startDrag(int mode, Button& button);
    void findAt(Point screenPoint, std::uint32_t& shown);
    void endDrag();

    std::shared_ptr<Util::ConfigFile> m_settings;
    String m_enableKey;
    String m_paletteKey;
    Palette m_referencePalette;

    ListBox* m_list = nullptr;
    SimpleEdit* m_searchEdit = nullptr;
    Text* m_searchLabel = nullptr;
    SimplePushButton* m_setColor = nullptr;
    SimplePushButton* m_resetItem = nullptr;
    SimplePushButton* m_find = nullptr;
    SimplePushButton* m_grab = nullptr;
    Text* m_countLabel = nullptr;
    SimplePushButton* m_resetAll = nullptr;
    SimplePushButton* m_save = nullptr;
    SimplePushButton* m_load = nullptr;
    std::shared_ptr<Controller::BoolParamMemory> m_autoSelectParam;
    CheckBox* m_autoSelect = nullptr;

    ColorPicker* m_picker = nullptr;
    std::unique_ptr<Native::HostWindow> m_dialogHost;

    std::vector<Entry> m_entries;
    // Ends the connections of the entries' parameters when they are rebuilt.
    Trackable::Token m_entryConnections;
    std::map<std::uint32_t, std::uint32_t> m_rememberedColors;
    bool m_refreshPending = false;
    std::shared_ptr<SimpleTimer> m_refreshTimer;
    int m_dragMode = 0;
    Box* m_swatch = nullptr;
    Text* m_colorText = nullptr;
    ScreenPixelReader m_readPixel;
};

} // namespace UI
