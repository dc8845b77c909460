#pragma once

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <memory>

namespace Util {
class ConfigFile;
}

namespace UI {

class Canvas;
class DesignAidLink;
class Font;
class FrameDesign;
struct FontSpec;
class Frame;
class Palette;
class StringMeasurementCache;
class Window;
class WindowAnimator;

// The parts of the toolkit that the window core uses but that are built on
// top of it (fonts, the string-measurement cache, the palette editor, the
// design tools), and
// the seams through which the core makes its palette and window animators
// and reads and writes layout files. One object serves the process; the
// library installs the real one at start. Without one (headless tests) the
// core's own parts are made (an empty palette, an animator, layouts through
// CanvasLayout) and nothing of the rest, which every caller in the core
// handles.
//
// Threads: install() belongs to library start and end (or a test's set-up
// and tear-down); everything else runs on the user-interface thread of the
// canvas it is handed. The installed object is one for the process and the
// canvases of several such threads call it at once: an implementation keeps
// no state of its own beyond what it was made with.
class CanvasServices {
public:
    // What the layout writer writes for the root element.
    struct LayoutSaveOptions {
        bool x = false;
        bool y = false;
        bool width = false;
        bool height = false;
        bool properties = false;
    };

    CanvasServices() = default;
    CanvasServices(const CanvasServices&) = delete;
    CanvasServices& operator=(const CanvasServices&) = delete;
    virtual ~CanvasServices();

    static CanvasServices& current();
    // Null puts back the object that makes nothing.
    static void install(std::shared_ptr<CanvasServices> services);

    virtual std::shared_ptr<Font> makeFont(Canvas& canvas, const FontSpec& spec);
    // A font from a face and size, every other attribute at its default.
    virtual std::shared_ptr<Font> makeFont(Canvas& canvas, const String& face, float pointSize);
    // The canvas's palette before the product installs its own: an empty
    // one.
    virtual std::unique_ptr<Palette> makePalette();
    // The cache of "stringCache.dat", in the folder when one is given.
    virtual std::shared_ptr<StringMeasurementCache>
    makeStringMeasurementCache(Canvas& canvas, const checked_value<String>& folder);
    virtual std::unique_ptr<WindowAnimator> makeWindowAnimator(Frame& frame);

    // Reads the layout file at relativePath below baseFolder (below the
    // embedded resource archive when baseFolder is null) and applies it to
    // target, or to the frame when target is null. False when the file is
    // missing or unreadable.
    virtual bool loadLayout(const String& baseFolder, const String& relativePath, Frame& frame,
                            Window* target);
    // Writes the window's subtree (the frame's windows when window is null)
    // as a layout file at relativePath below baseFolder. False when nothing
    // was written.
    virtual bool saveLayout(const String& baseFolder, const String& relativePath, Frame& frame,
                            Window* window, const LayoutSaveOptions& options);

    // The palette editor window, made as a top-level window of the frame,
    // keeping its own settings in the store; null when there is none.
    virtual Window* makePaletteEditor(Frame& frame, std::shared_ptr<Util::ConfigFile> settings);
    // The design mode of a new frame, made at the end of the frame's
    // constructor: the design tools' one, or the base that stays off.
    virtual std::unique_ptr<FrameDesign> makeDesign(Frame& frame);
    // The canvas's design aid, made in the frame of the canvas's "Design Aid
    // Host Window"; null when there are no design tools.
    virtual std::shared_ptr<DesignAidLink> makeDesignAid(Frame& frame, std::shared_ptr<Util::ConfigFile> settings);
};

} // namespace UI
