#pragma once

#include "Canvas/UI/Native/windows/SimpleTimer.h"
#include "Canvas/UI/Window.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Util {
class ConfigFile;
}

namespace Controller {
class BoolParam;
class BoolParamConfigFile;
class BoolParamMemory;
class FloatParam;
class FloatParamConfigFile;
template <typename ParamType>
class AbsoluteLinkController;
} // namespace Controller

namespace UI {

class CheckBox;
class DIBits;
class MemoryDrawContext;
class SimpleSliderGroup;

// The design aid's magnifier: it shows the pixels around the mouse pointer
// in another frame of the canvas (the source frame, the last ordinary frame
// the mouse entered), enlarged by an integer zoom factor, with an optional
// pixel grid, two design grids, the colour and position of the selected
// pixel, and right-click menus that copy the colour as text or the
// magnified area as a picture. Frozen, the area holds still: a click picks
// a pixel, a drag measures a rectangle. It also owns the design-grid
// settings that design mode draws over a frame under design.
//
// Coordinates: the source rectangle, centre and selection are pixels of the
// source frame's picture; the view rectangle and mouse points are the pixel
// zoom's own. Every paint reads the source frame's picture once (a
// snapshot of its memory draw context) and draws the magnified area, the
// selection and the readout from that one copy; a source drawn by any other
// back end leaves the pixel zoom blank.
//
// Layout: the readouts and the controls fill a band along the bottom edge,
// 230 pixels high when the window is wide enough to put the zoom slider
// beside the readouts and the check boxes beside the grid sliders; in a
// narrower window they stack (readouts, zoom slider, grid and opacity
// sliders, check boxes), each clear of the others and of the edges, and the
// band grows to hold them. The magnified area takes what lies above.
//
// A top-level window of the design aid's frame; the frame owns it. A repaint
// timer (50 ms) keeps the loupe live while it is visible.
//
// User-interface thread only; the repaint timer ticks there too.
class PixelZoom : public Window {
public:
    static constexpr unsigned int designGridCount() { return 2; }

    // Colours (ARGB) of the parts the pixel zoom draws.
    static constexpr std::uint32_t kBackground = 0xFFEEEEEEu;
    static constexpr std::uint32_t kInk = 0xFF000000u;
    static constexpr std::uint32_t kGridColors[2] = {0xFF898989u, 0xFFFFFFFFu};
    static constexpr std::uint32_t kSelectionInner = 0xFFFFFFFFu;
    static constexpr std::uint32_t kRepaintIntervalMs = 50;

    // timerServices: where the repaint timer runs (tests give their own
    // loop; empty: the calling thread's).
    PixelZoom(Frame& frame, std::shared_ptr<Util::ConfigFile> settings,
              SimpleTimerServices timerServices = {});
    ~PixelZoom() override;

    Frame* sourceFrame() const { return m_sourceFrame; }
    Frame* pendingSourceFrame() const { return m_pendingSourceFrame; }
    // The source frame's draw context when it keeps its pixels in memory;
    // null otherwise. Looked up afresh, so a frame that replaces its draw
    // context is never read through the old one.
    MemoryDrawContext* sourceContext() const;
    // While frozen only the pending source changes.
    void setSourceFrame(Frame* frame);
    // A frame that is being destroyed stops being the source (frozen or not)
    // and the pending source.
    void forgetFrame(Frame* frame);
    void toggleFreeze();
    bool isFrozen() const;

    // Appends the controls that take the keyboard focus, in tab order: the
    // zoom slider, each grid's X and Y size sliders, the opacity slider and
    // the freeze, pixel grid and show-grid check boxes.
    void appendFocusOrder(std::vector<Window*>& windows) const;

    // The design-grid settings (null past the end).
    Controller::BoolParam* designGridShownParam(unsigned int grid) const;
    Controller::FloatParam* designGridSizeParam(unsigned int grid, unsigned int dimension) const;
    Controller::FloatParam& designGridOpacityParam() const;
    Controller::BoolParam& designGridsOnWindowParam() const;
    Controller::FloatParam& zoomParam() const;
    Controller::BoolParam& pixelGridParam() const;
    Controller::BoolParam& freezeParam() const;

    // What the last paint computed.
    const Rect& sourceRect() const { return m_sourceRect; }
    const Rect& viewRect() const { return m_viewRect; }
    Point centrePoint() const { return m_centre; }
    Point selectionAnchor() const { return m_anchor; }
    Point selectionEnd() const { return m_end; }
    // 0xAARRGGBB of the pixel the readout shows.
    std::uint32_t currentColor() const { return m_currentColor; }
    bool isCircleMode() const { return m_circleMode; }
    // The band of readouts and controls at the bottom, as the last layout
    // made it; the least height that shows them all with one magnified
    // pixel above at the largest zoom.
    int bandHeight() const { return m_bandHeight; }
    int minimumHeight() const;

    // The five texts the colour menu offers for a colour, in menu order.
    static std::vector<String> colorTexts(std::uint32_t color);

    void draw(DrawContext& dc) override;
    void geometryChanged() override;
    bool leftButtonDown(Point point, std::uint32_t flags) override;
    bool leftButtonUp(Point point, std::uint32_t flags) override;
    bool rightButtonDown(Point point, std::uint32_t flags) override;
    bool mouseMove(Point point, std::uint32_t flags) override;
    bool mouseWheel(Point point, std::int32_t delta, std::uint32_t flags) override;

private:
    void buildGrid(unsigned int grid);
    void onFreezeChanged(bool frozen);
    void onRepaintTimer();
    // Whether a paint now would draw the controls: with a picture to read
    // and room for one magnified pixel.
    bool drawsControls() const;
    // The controls are shown exactly while they are drawn, so that none
    // that cannot be seen is reported visible or takes the focus.
    void updateControlsShown();
    // The zoom setting rounded to the whole factor the picture uses.
    int zoomFactor() const;
    // Where the mouse is over the source frame's host window.
    Point sourceCursorPosition() const;
    // Fits the source rectangle to the window and the picture; false when
    // the window is too small for one magnified pixel.
    bool updateSourceRect(const DIBits& picture);
    void drawTooSmallMessage(DrawContext& dc);
    void drawMagnifiedArea(DrawContext& dc, const DIBits& picture, int zoom);
    void drawPixelGrid(DrawContext& dc, int zoom);
    void drawDesignGrids(DrawContext& dc, int zoom);
    void drawSelection(DrawContext& dc, int zoom);
    void drawReadouts(DrawContext& dc, const DIBits& picture);
    // The source pixel under a point of the view.
    Point sourcePixelAt(Point point, int zoom) const;
    bool inReadoutBand(Point point) const;
    Point screenPointOf(Point point) const;
    void showColorMenu(Point point);
    void showZoomAreaMenu(Point point);
    void captureZoomArea(bool toFile);
    int bandTop() const { return height() - m_bandHeight; }
    // Places every control for a band starting at top; answers the lowest
    // row any of them (texts included) takes.
    int placeControls(int top);
    // The check boxes in a column right-aligned at right, from top; answers
    // the area each takes.
    std::vector<Rect> placeCheckBoxColumn(int right, int top);

    // The settings store outlives every setting below it.
    std::shared_ptr<Util::ConfigFile> m_settings;
    Frame* m_sourceFrame = nullptr;
    Frame* m_pendingSourceFrame = nullptr;

    std::unique_ptr<Controller::FloatParamConfigFile> m_zoom;
    std::array<std::array<std::shared_ptr<Controller::FloatParamConfigFile>, 2>, 2> m_gridSizes;
    std::array<std::shared_ptr<Controller::BoolParamConfigFile>, 2> m_gridLinks;
    std::array<std::shared_ptr<Controller::AbsoluteLinkController<Controller::FloatParam>>, 2> m_gridLinkers;
    std::array<std::shared_ptr<Controller::BoolParamConfigFile>, 2> m_gridShown;
    std::unique_ptr<Controller::FloatParamConfigFile> m_opacity;
    std::unique_ptr<Controller::BoolParamConfigFile> m_pixelGrid;
    std::unique_ptr<Controller::BoolParamConfigFile> m_gridsOnWindow;
    std::unique_ptr<Controller::BoolParamMemory> m_freeze;

    // Children: the window deletes them (before the settings they show).
    SimpleSliderGroup* m_zoomSlider = nullptr;
    std::array<std::array<SimpleSliderGroup*, 2>, 2> m_gridSizeSliders{};
    std::array<CheckBox*, 2> m_linkBoxes{};
    std::array<CheckBox*, 2> m_gridShownBoxes{};
    SimpleSliderGroup* m_opacitySlider = nullptr;
    CheckBox* m_pixelGridBox = nullptr;
    CheckBox* m_gridsOnWindowBox = nullptr;
    CheckBox* m_freezeBox = nullptr;

    std::unique_ptr<SimpleTimer> m_repaintTimer;
    std::shared_ptr<DIBits> m_zoomImage;
    Rect m_sourceRect{0, -1, 0, -1};
    Rect m_viewRect{0, -1, 0, -1};
    Point m_centre;
    Point m_anchor;
    Point m_end;
    std::uint32_t m_currentColor = 0;
    bool m_circleMode = false;
    int m_lastZoom = 0;
    int m_bandHeight = 230;
    // Shown as they are built, until the first check.
    bool m_controlsShown = true;
};

} // namespace UI
