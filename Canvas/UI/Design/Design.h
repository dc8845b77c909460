#pragma once

#include "Canvas/UI/FrameDesign.h"

#include "params/UI/Point.h"
#include "params/UI/Rect.h"

#include "kvbase/util/Signal.h"
#include "kvbase/util/String.h"
#include "kvbase/util/Trackable.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace Util {
class ConfigFile;
}

namespace Controller {
class BoolParamConfigFile;
}

namespace UI {

class DesignAid;
class DrawContext;
class Frame;
class Image;
class SimpleTimer;
class Window;

namespace Native {
class HostWindow;
}

// Runtime design mode of one frame. While on (developer settings allow it
// and the canvas's design toggle or the design aid's force switch asks for
// it), it takes the frame's key and mouse events before the frame does,
// keeps a selection of windows and a set of guide lines, edits the windows'
// geometry with undo, redo and an A/B comparison, runs the keyboard commands
// and their prompts, and draws an overlay over the frame's windows. It writes
// a one-line description of what is selected or asked to the canvas's design
// aid.
//
// Every frame makes one through DesignCanvasServices::makeDesign and owns it;
// the design holds a plain back pointer to its frame. Windows that leave the
// frame are purged through windowRemoved, so the design never keeps a
// destroyed window.
//
// User-interface thread only.
class Design : public FrameDesign {
public:
    // Prompts waiting for a second key or a click.
    enum PromptType : int {
        AlignMinimum = 0,
        AlignMaximum = 1,
        Spacing = 2,
        HorizontalSpacingEntry = 3,
        VerticalSpacingEntry = 4,
        PlaceNewWindow = 5,
        ChooseParent = 6,
    };

    // Mouse event kinds of handleMouse.
    enum MouseKind : std::int32_t {
        LeftDown = 0,
        LeftUp = 1,
        LeftDoubleClick = 2,
        RightDown = 3,
        RightUp = 4,
        RightDoubleClick = 5,
        MouseMove = 6,
        Wheel = 7,
    };

    // Key event kinds of handleKey.
    enum KeyKind : std::int32_t { KeyDown = 0, KeyUp = 1, Character = 2 };

    // Modifier flags of handleKey's events (Alt is read from the keyboard
    // state, as are Shift and Ctrl for mouse events).
    static constexpr std::uint32_t kShiftFlag = 0x10;
    static constexpr std::uint32_t kControlFlag = 0x08;

    // A guide drag, per orientation.
    struct DraggedGuide {
        unsigned index = 0;
        bool valid = false;
    };

    // One window's geometry in an undo or redo snapshot.
    struct SnapshotEntry {
        Rect rect;
        bool selected = false;
        // Its place in the selection, when selected.
        std::size_t selectionIndex = 0;
    };
    using Snapshot = std::map<Window*, SnapshotEntry>;

    // One line of the window tree walk.
    struct WalkEntry {
        Window* window = nullptr;
        int depth = 0;
    };

    // Where the window tree dump goes (stderr unless replaced).
    using LogSink = std::function<void(const String& line)>;

    // Emitted when an operation replaced the selection, and after every key
    // or mouse event consumed while a window is selected.
    Signal<> edited;

    explicit Design(Frame& frame);
    ~Design() override;

    // The frame's design mode when it is this class (null for the inert
    // base).
    static Design* of(Frame& frame);

    // The dump's destination; an empty sink puts stderr back. The sink is
    // the process's: set it at start-up or in a test's set-up, before any
    // user-interface thread dumps.
    static void setLogSink(LogSink sink);

    // FrameDesign.
    void readSettings() override;
    void updateActive() override;
    void draw(DrawContext& dc) override;
    bool handleKey(std::int32_t kind, std::uint32_t key, std::uint32_t character, std::uint32_t modifiers,
                   bool repeat) override;
    bool handleMouse(std::int32_t kind, Point point) override;
    void windowRemoved(Window* window) override;

    // Selection.
    const std::vector<Window*>& selection() const { return m_selection; }
    void select(Window* window);
    void clearSelection();
    void selectOnly(Window* window);
    void setSelection(const std::vector<Window*>& windows);
    void selectParent();
    void selectChild();
    void selectSibling(bool next);
    void deselectAll();
    void notifySelection();
    Window* hoverWindow() const { return m_hoverWindow; }
    Window* pressedWindow() const { return m_pressedWindow; }

    // Repaint areas.
    void invalidateWindow(Window* window);
    void invalidateSelection();
    void invalidateGuides();
    void invalidateHints(bool force = false);

    // No-select marks.
    void toggleNoSelect();
    void clearNoSelect();
    bool hasNoSelectWindows() const { return !m_noSelectWindows.empty(); }
    bool isNoSelect(const Window* window) const;

    // Guides: axis 0 holds vertical guides (x), axis 1 horizontal ones (y).
    const std::vector<int>& guides(int axis) const { return m_guides[axisIndex(axis)]; }
    const std::set<unsigned>& selectedGuides(int axis) const { return m_selectedGuides[axisIndex(axis)]; }
    // Adds a guide and selects it alone.
    void addGuide(int position, int axis);
    std::vector<int> selectedGuidePositions(int axis) const;
    void moveSelectedGuides(int position, int axis);
    void deleteSelectedGuides();

    // Drawing switches.
    bool showSelectionFrames() const { return m_showSelectionFrames; }
    bool showCentreGuides() const { return m_showCentreGuides; }
    bool showEdgeGuides() const { return m_showEdgeGuides; }
    bool showCursorGuides() const { return m_showCursorGuides; }
    void toggleSelectionFrames();
    void toggleCentreGuides();
    void toggleEdgeGuides();
    void toggleCursorGuides();

    // Reference picture drawn under the overlay.
    const std::shared_ptr<Image>& guideImage() const { return m_guideImage; }
    std::uint8_t guideImageAlpha() const { return m_guideImageAlpha; }
    void setGuideImage(std::shared_ptr<Image> image);
    void setGuideImageAlpha(unsigned alpha);

    // The prompt or the selection's description, to the design aid.
    void updateStatusLine();
    // The status line as it is now (prompt or selection).
    String statusText() const;
    // The last text written to the design aid's info line, kept also when
    // there is no design aid.
    const String& infoText() const { return m_infoText; }

    // Editing.
    void setWindowRect(Window* window, Point topLeft, Point bottomRight, int zone);
    void beginGeometryChange();
    void undo();
    void redo();
    bool canUndo() const { return !m_undoStack.empty(); }
    bool canRedo() const { return !m_redoStack.empty(); }
    void abSelected();
    void abAll();
    void beginAlign(bool toMaximum);
    void beginSpacing();
    void beginReparent(const std::vector<Window*>& windows);
    void beginPlaceNewWindow(const String& typeName, Window* parent, const String& name);
    void deleteSelectedWindows();
    void editFinished(bool dropAB);
    void endPrompt();
    void nudge(std::uint32_t key);
    bool promptActive() const { return m_promptActive; }
    int promptType() const { return m_promptType; }
    const std::vector<Window*>& reparentWindows() const { return m_reparentWindows; }

    // Commands.
    void reloadLayout();
    void saveLayout(bool nearest);
    void dumpWindowTree();
    void findWindowByName();
    void toggleDesignAid();
    std::vector<WalkEntry> walkWindows() const;
    // "", "A", "A and B", "A, B, and C".
    static String windowListText(const std::vector<Window*>& windows);
    // Whether every character of the pattern occurs in the name in order,
    // ASCII letters compared without case (blanks already removed).
    static bool nameMatches(const String& name, const String& pattern);

    // Hit testing and handles.
    Window* windowAt(Point point) const;
    Window* hitTest(Point point, Window* window) const;
    static int handleZone(const Window& window, Point point);
    std::pair<int, bool> handleZoneAt(Point point) const;
    static int cursorForZone(int zone);

    // The overlay's steps.
    void drawGuides(DrawContext& dc);
    void drawDesignGrids(DrawContext& dc);
    void drawGrid(DrawContext& dc, double xStep, double yStep, std::uint32_t color, std::uint8_t alpha);
    void drawSelection(DrawContext& dc);
    void drawHoverFrame(DrawContext& dc);
    void drawHints(DrawContext& dc);
    Rect rubberBandLabelRect(int textWidth) const;

    // Hover tracking; runs on the design's 100 ms timer and after mouse moves.
    void onTimer();

    // The canvas's design aid once obtained (null before the first
    // activation or without design tools).
    DesignAid* designAid() const { return m_designAid.get(); }

private:
    static std::size_t axisIndex(int axis) { return axis == 0 ? 0 : 1; }

    bool processKey(std::int32_t kind, std::uint32_t key, std::uint32_t modifiers, bool repeat);
    void processPromptKey(std::uint32_t key);
    void processAlignKey(std::uint32_t key);
    void processSpacingKey(std::uint32_t key);
    void runSpacingEntry(int axis);
    // The window tree's row keys (0, 9, +, -): they act on the design aid's
    // window tree.
    void windowTreeKey(std::uint32_t key);
    bool processMouse(std::int32_t kind, Point point);
    void leftDown(Point point);
    void mouseMoved(Point point);
    void leftUp();
    void leftDoubleClick(Point point);
    void placeNewWindow(Point point);
    void dragSelection(Point offset, bool shift);
    void applyReparent();
    void restoreSnapshot(std::vector<Snapshot>& from, std::vector<Snapshot>& to);
    Snapshot takeSnapshot() const;
    void abSwap(bool all);
    void switchActive(bool on, bool hideTools);
    void openDesignHostWindow();
    void connectGridSettings();
    void invalidateBand();
    void invalidateCursorGuides();
    Rect hintArea() const;
    Rect bandRect() const;
    String promptText() const;
    void showStatus(const String& text);
    bool shiftDown() const;
    bool controlDown() const;
    bool altDown() const;
    bool snapping() const;
    static void emitToLog(const String& text);
    // Moves the selected guides of one orientation, clamped to 0 ... limit.
    void offsetSelectedGuides(std::size_t axis, int delta, int limit);
    // Sets a window's parent-relative rectangle as stored, repainting both.
    void placeWindow(Window* window, const Rect& rect);
    void forgetWindows(const std::function<bool(Window*)>& gone);

    std::shared_ptr<Util::ConfigFile> m_configFile;
    Window* m_mouseProxy = nullptr;
    std::unique_ptr<Native::HostWindow> m_designHostWindow;
    std::shared_ptr<DesignAid> m_designAid;
    std::unique_ptr<Controller::BoolParamConfigFile> m_designAidVisible;
    // Ends the connections to the design aid's settings with the design.
    Trackable m_tracker;
    // The modifiers of the key event being handled.
    std::uint32_t m_eventModifiers = 0;
    // Set while this design moves windows to a new parent: the frame reports
    // such a move as a removal, but the windows stay.
    bool m_reparenting = false;
    std::vector<Window*> m_noSelectWindows;
    Point m_bandAnchor;
    Point m_bandCurrent;
    bool m_bandActive = false;
    Window* m_bandContainer = nullptr;
    std::vector<Window*> m_selection;
    Point m_dragStart;
    bool m_dragging = false;
    int m_dragZone = 0;
    std::map<Window*, Rect> m_dragStartRects;
    Window* m_pressedWindow = nullptr;
    Window* m_hoverWindow = nullptr;
    bool m_pressedMoved = false;
    bool m_pressedWasSelected = false;
    std::unique_ptr<SimpleTimer> m_timer;
    int m_promptType = AlignMinimum;
    bool m_promptActive = false;
    String m_newWindowType;
    String m_newWindowName;
    Window* m_newWindowParent = nullptr;
    std::vector<Window*> m_reparentWindows;
    bool m_showSelectionFrames = true;
    bool m_showCentreGuides = false;
    bool m_showEdgeGuides = false;
    bool m_showCursorGuides = false;
    Rect m_cursorGuideV;
    Rect m_cursorGuideH;
    std::array<std::vector<int>, 2> m_guides;
    std::array<DraggedGuide, 2> m_draggedGuide;
    std::array<std::set<unsigned>, 2> m_selectedGuides;
    std::map<Window*, Rect> m_initialGeometry;
    std::map<Window*, Rect> m_abSelectedGeometry;
    std::map<Window*, Rect> m_abAllGeometry;
    std::vector<Snapshot> m_undoStack;
    std::vector<Snapshot> m_redoStack;
    String m_lastSearchText;
    String m_infoText;
    std::shared_ptr<Image> m_guideImage;
    std::uint8_t m_guideImageAlpha = 51;
};

} // namespace UI
