#pragma once

#include "Canvas/UI/CanvasServices.h"

#include "kvbase/util/String.h"
#include "kvbase/util/noncopyable.h"

#include <memory>
#include <string_view>
#include <vector>

class TiXmlDocument;
class TiXmlElement;

namespace UI {

class Frame;
class Window;

// The reader and writer of layout files: XML documents of root element
// "KvCanvasLayout-1" that place and size windows program code built, create
// further windows by type name through the canvas's window factory, hide
// them, give them metrics and property values, and hand parts of the tree to
// layout files of their own ("Layout" keys). Windows and frames load and
// save their layouts through it (Window::loadLayout, Frame::loadLayout).
//
// Files are read from the root folder on disk first, then from the embedded
// resource archive; an empty root means the archive only. Keys met in a
// file from disk are looked up in the archive only, keys met in an archive
// file on disk first. Loading is not transactional: what was applied before
// a failure stays applied, and a nested layout that fails does not fail the
// document that names it. A key that is not a plain relative name, a layout
// that includes itself (directly or through others) and nesting deeper than
// maxNesting are not followed. Positions, sizes, metrics and the values of
// the number and geometry property types are pulled into the toolkit's
// coordinate range as they are read (params/UI/CoordinateRange.h).
//
// Saving writes only below a non-empty root folder, through a temporary file
// renamed over the old one: a failed save leaves the old layout as it was.
// The file has the declaration `<?xml version="1.0" standalone="yes" ?>`,
// one element per line indented by four blanks, lines ending in CR LF.
//
// Each failure leaves a message in messages() and nothing else: no log, no
// dialog. One object serves one load or one save.
//
// User-interface thread only, like the windows it changes.
class CanvasLayout : noncopyable {
public:
    using SaveFlags = CanvasServices::LayoutSaveOptions;

    // Layout files nested in one another through "Layout" keys, below the
    // one loaded.
    static constexpr std::size_t maxNesting = 32;
    // Elements nested in one another in one file; a deeper document does
    // not parse.
    static constexpr std::size_t maxElementDepth = 128;

    explicit CanvasLayout(const String& rootFolder);
    ~CanvasLayout();

    // Applies the layout file at layoutPath ("UI/Layout/Layout_MainWindow.layout")
    // to the target window, or to the frame's top-level windows without one;
    // then the target's layoutLoaded. True when a document was read and its
    // root accepted. A path that is absolute or has a ".." component is
    // refused before the root folder is searched.
    bool load(const String& layoutPath, Frame& frame, Window* target);
    // Writes the window's subtree, or the frame's top-level windows, to the
    // root folder joined with layoutPath. The flags choose what the root
    // element gets. True when the file was written.
    bool save(const String& layoutPath, Frame& frame, Window* source, const SaveFlags& flags);

    const std::vector<String>& messages() const;

    // The path of a key's layout file below the layout folder: "<folder>/<key>.layout".
    static String layoutPath(const String& layoutFolder, const String& key);
    // A key that names a file below the layout folder: non-empty, relative,
    // made of names that are neither empty, "." nor "..", without backslash
    // or NUL.
    static bool isPlainKey(const String& key);
    // "KvCanvasLayout-1".
    static String documentType();

private:
    struct Session;

    CanvasLayout(const String& rootFolder, std::shared_ptr<Session> session);

    bool readFromResources(const String& layoutPath, Frame& frame, Window* target);
    bool readDiskFile(const String& filePath, Frame& frame, Window* target);
    bool apply(const TiXmlDocument& document, Frame& frame, Window* target);
    void readChild(const TiXmlElement& element, Frame& frame, Window* enclosing);
    void applyLayoutKey(const String& key, Frame& frame, Window& window);
    void applyGeometry(const TiXmlElement& element, Window& window);
    void readMetrics(const TiXmlElement& element, Window& window);

    void writeWindow(TiXmlElement& parent, Window& window, Frame& frame, bool topLevel);
    // False when the window was made by the factory under a name it no
    // longer knows: the element then holds only "Name".
    bool writeFullElement(TiXmlElement& element, Window& window, Frame& frame);
    void writeProperties(TiXmlElement& element, Window& window, Frame& frame);

    void note(const String& message);
    String inRoot(const String& path) const;

    String m_root;
    std::shared_ptr<Session> m_session;
};

} // namespace UI
