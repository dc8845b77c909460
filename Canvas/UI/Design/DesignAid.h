#pragma once

#include "Canvas/UI/Design/DesignToolHost.h"
#include "Canvas/UI/DesignAidLink.h"
#include "Canvas/UI/Window.h"

#include "kvbase/util/Signal.h"
#include "kvbase/util/String.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Util {
class ConfigFile;
}

namespace Controller {
class BoolParamConfigFile;
class FloatParamConfigFile;
} // namespace Controller

namespace UI {

class Canvas;
class CheckBox;
class PixelZoom;
class SimpleEdit;
class SimplePushButton;
class SimpleScrollBar;
class SimpleSliderGroup;
class Text;
class WindowTreeCommands;

// The developer's assistant window of runtime design mode, one per canvas,
// in the frame of the canvas's "Design Aid Host Window". It shows what is
// selected in the frame under design (the live design frame), holds the
// design switches and the guide image, hosts the pixel zoom and opens the
// other design tools. It keeps no design data of its own: UI::Design pushes
// its selection and status texts in and reads the switches.
//
// Its native window ("Design Aid") is an owned tool window of the editor's
// top-level window, opened on the first show and afterwards only hidden and
// shown; its geometry is saved under the host window's name. The property
// editor, window maker and window tree open in host windows of their own
// (DesignToolHost), made through the makers their code registers.
//
// The canvas owns it (Canvas::designAid); its frame never deletes it.
//
// User-interface thread only.
class DesignAid : public Window, public DesignAidLink {
public:
    static constexpr int kCommandButtonCount = 5;
    // The command buttons, by index.
    enum CommandButton : int {
        EditPropertiesButton = 0,
        SaveLayoutButton = 1,
        SaveCurrentLayoutButton = 2,
        ToggleVisibilityButton = 3,
        MoreOptionsButton = 4
    };

    // Observed by the other design tools.
    Signal<> selectionChanged;
    Signal<> designChanged;
    Signal<> hierarchyChanged;
    Signal<> layoutReloaded;
    Signal<Window*> windowDestroyed;
    Signal<> designFrameChanged;
    Signal<> propertiesChanged;

    DesignAid(Frame& frame, std::shared_ptr<Util::ConfigFile> settings);
    ~DesignAid() override;

    // The canvas's design aid as it is now (null when none was made or the
    // canvas has no design tools), and the one it makes on first use.
    static std::shared_ptr<DesignAid> existing(const Canvas& canvas);
    static std::shared_ptr<DesignAid> obtain(Canvas& canvas);

    // The guide image's alpha for an opacity in percent (clamped to 0-100),
    // rounded half away from zero: 20 gives 51, 50 gives 128.
    static std::uint8_t guideImageAlphaFor(float percent);

    // DesignAidLink.
    Frame* liveDesignFrame() const override { return m_liveDesignFrame; }
    void setLiveDesignFrame(Frame* frame) override;
    void forgetFrame(Frame* frame) override;
    void frameEntered(Frame* frame) override;
    void show() override;
    bool handleKey(std::int32_t kind, std::uint32_t key) override;

    // Hides the native window (when it exists) and turns force-design off;
    // also what the window's close box does.
    void hide();
    void hideAllTools();
    // The native window exists and is shown.
    bool isShown() const;
    bool nativeWindowCreated() const { return m_nativeWindowCreated; }

    bool isForceDesignOn() const;
    void toggleForceDesign();
    bool snapToGuides() const;
    void toggleSnapToGuides();
    void togglePropertyEditor();
    void syncPropertyEditor();
    void showPropertyEditor();
    void showWindowMaker();
    void showWindowTree();
    // A tool's host, or null before the tool was first opened.
    DesignToolHost* toolHost(DesignTool tool) const;
    // The window tree's commands; null until the window tree tool exists.
    WindowTreeCommands* windowTree() const;

    void setSelection(std::vector<Window*> windows);
    std::vector<Window*> selectedWindows() const { return m_selection; }
    void setInfoText(const String& text);
    void updateStatus();
    void notifyLayoutReloaded();
    // A window that leaves the live design frame: it and its subtree drop
    // out of the copy of the selection.
    void forgetWindow(Window* window);

    // The command buttons' shared click handler; nothing without a live
    // design frame.
    void onCommandButton(int index);
    // Builds, shows and destroys the options menu at the pointer.
    void showOptionsMenu();

    // What the children's handlers do.
    void applyGeometryEdits();
    void applyHideWindow();
    void restoreWindowPtrText();
    void updateSaveButtons();
    void browseResourceFolder();
    void browseGuideImage();
    void setGuideImagePath(const String& path);

    PixelZoom& pixelZoom() const { return *m_pixelZoom; }
    Text& infoText() const { return *m_infoText; }
    Text& windowNameText() const { return *m_windowNameText; }
    SimpleEdit& windowPtrEdit() const { return *m_windowPtrEdit; }
    SimpleEdit& geometryEdit(int index) const { return *m_geometryEdits[static_cast<std::size_t>(index)]; }
    CheckBox& snapCheckBox() const { return *m_snapCheckBox; }
    CheckBox& forceDesignCheckBox() const { return *m_forceDesignCheckBox; }
    CheckBox& hideWindowCheckBox() const { return *m_hideWindowCheckBox; }
    SimplePushButton& commandButton(int index) const {
        return *m_commandButtons[static_cast<std::size_t>(index)];
    }
    SimpleEdit& resourcePathEdit() const { return *m_resourcePathEdit; }
    SimpleEdit& guideImageEdit() const { return *m_guideImageEdit; }
    SimpleSliderGroup& guideImageOpacitySlider() const { return *m_guideImageOpacitySlider; }
    // Shown while the window is shorter than its controls need.
    SimpleScrollBar& scrollBar() const { return *m_scrollBar; }

    // The window's client size when it first opens (saved geometry aside):
    // 550 pixels high and as much taller as the pixel zoom's controls need
    // more than their 230-pixel band at that width, so that the magnified
    // area keeps its room. The least height shows every control at the
    // narrowest width. A window made shorter than that (a small screen)
    // first takes the magnified area down to one pixel at the largest zoom,
    // then scrolls.
    static constexpr int kDefaultClientWidth = 250;
    static constexpr int kLeastClientWidth = 220;
    int defaultClientHeight();
    int leastClientHeight();

    bool mouseWheel(Point point, std::int32_t delta, std::uint32_t flags) override;

protected:
    void geometryChanged() override;

private:
    void buildPointerRow();
    void buildGeometryEdits();
    void buildCheckBoxes();
    void buildResourceRow();
    void buildGuideImageRow();
    void buildCommandButtons();
    void buildScrollBar();
    void setUpFrame();
    // Which rows leave the places the layout gives them at a width, so that
    // nothing reaches past the aid's right margin: the pointer label and
    // edit go on a line of their own under the name, the hide check box
    // under X, a path row's edit under its label (its buttons beside the
    // label, or under the edit when even that is too wide), the opacity
    // slider's label above the slider, which narrows to keep its readout
    // and unit inside.
    struct RowWraps {
        bool pointer = false;
        bool hide = false;
        bool pathRows = false;
        bool pathButtonsBelow = false;
        bool slider = false;
    };

    void layoutChildren();
    // Shows the scroll bar where the rows do not fit, keeps the scroll
    // within its range; answers the height everything is laid out in.
    int updateScrollBar();
    // The width the rows are laid out in: the window's, less a shown bar.
    int contentWidth() const;
    RowWraps wrapsAt(int width) const;
    // What the wrapped rows add to the height.
    int wrappedRowsHeight(const RowWraps& wraps) const;
    // Places a path row under the window above it; answers the row's
    // lowest edge.
    int placePathRow(SimpleEdit& edit, const Window& label, const RowWraps& wraps, SimplePushButton& browse,
                     SimplePushButton& clear) const;
    void placeOpacitySlider(const RowWraps& wraps, int guideRowBottom);
    // From the slider's right edge to the unit label's.
    int sliderUnitReach() const;
    // The command buttons' shared width: 190, or what the longest caption
    // needs, within the margins.
    int commandButtonWidthAt(int width) const;
    // From a check box's left edge to its label's right one.
    static int checkBoxReach(const CheckBox& box);
    // The height of the rows under the pixel zoom at the width.
    int rowsBelowPixelZoom(int width) const;
    // The pixel zoom laid out at the width; its own layout afterwards.
    int pixelZoomBandAt(int width);
    void placeWindowPtr();
    void updateFocusOrder();
    void showNoWindowStatus();
    void showWindowStatus();
    bool designIsActive() const;
    void applyGuideImageAlpha();
    void onResourceEditChanged();
    DesignToolHost& toolHostFor(DesignTool tool);
    void traceStatus();
    Native::WindowHandle nativeWindow() const;

    std::shared_ptr<Util::ConfigFile> m_settings;
    Frame* m_liveDesignFrame = nullptr;
    PixelZoom* m_pixelZoom = nullptr;
    std::vector<Window*> m_selection;
    bool m_nativeWindowCreated = false;
    bool m_syncingResourcePath = false;
    // Whether the last layout put the pointer label and edit on a line of
    // their own.
    bool m_pointerWrapped = false;
    String m_lastTrace;

    Text* m_infoText = nullptr;
    Text* m_windowNameText = nullptr;
    Text* m_windowPtrLabel = nullptr;
    SimpleEdit* m_windowPtrEdit = nullptr;
    std::vector<SimpleEdit*> m_geometryEdits;
    CheckBox* m_snapCheckBox = nullptr;
    CheckBox* m_forceDesignCheckBox = nullptr;
    CheckBox* m_hideWindowCheckBox = nullptr;
    std::vector<SimplePushButton*> m_commandButtons;
    Text* m_resourcePathLabel = nullptr;
    SimpleEdit* m_resourcePathEdit = nullptr;
    SimplePushButton* m_resourceBrowseButton = nullptr;
    SimplePushButton* m_resourceClearButton = nullptr;
    Text* m_guideImageLabel = nullptr;
    SimpleEdit* m_guideImageEdit = nullptr;
    SimplePushButton* m_guideImageBrowseButton = nullptr;
    SimplePushButton* m_guideImageClearButton = nullptr;
    SimpleSliderGroup* m_guideImageOpacitySlider = nullptr;
    SimpleScrollBar* m_scrollBar = nullptr;
    int m_scrollTop = 0;

    std::unique_ptr<Controller::BoolParamConfigFile> m_snapToGuides;
    std::unique_ptr<Controller::BoolParamConfigFile> m_propertyEditorVisible;
    std::unique_ptr<Controller::FloatParamConfigFile> m_guideImageOpacity;
    // Property editor, window maker, window tree; made on first request.
    std::array<std::unique_ptr<DesignToolHost>, 3> m_tools;
};

} // namespace UI
