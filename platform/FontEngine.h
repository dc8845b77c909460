#pragma once

#include "platform/FontFace.h"
#include "platform/TextLayout.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// The system's fonts and the library that opens them: font files become
// FontFace objects, and the installed fonts can be listed and matched by
// family name or by a character they have; the bidirectional order of a
// line of text is its too (platform/TextLayout.h).
//
// Threads: any thread; implementations lock what they share.
class FontEngine {
public:
    // One installed face, named as "<Family>[ Bold][ Italic] (TrueType)"
    // (" (OpenType)" for PostScript outlines), with its file relative to the
    // first of fontFolders() that holds it.
    struct InstalledFont {
        std::string name;
        std::string file;

        bool operator==(const InstalledFont&) const = default;
    };

    // What the system would substitute for a family: the family it chose
    // and the face's file (absolute) and index.
    struct FamilyMatch {
        std::string family;
        std::string file;
        std::int32_t faceIndex = 0;
    };

    virtual ~FontEngine() = default;

    // Null when the file cannot be read as a font or has no such face.
    virtual std::shared_ptr<FontFace> openFace(const std::string& path, std::int32_t faceIndex) = 0;
    // The folders fonts are installed in, in the system's order, without a
    // trailing "/".
    virtual std::vector<std::string> fontFolders() = 0;
    // Sorted by name, then file.
    virtual std::vector<InstalledFont> installedFonts() = 0;
    // Nothing when the system has no font at all.
    virtual std::optional<FamilyMatch> matchFamily(const std::string& family, bool bold, bool italic) = 0;
    // The line's characters in runs of one direction, in the order they show
    // from left to right, for a paragraph that reads left to right as the
    // platform's controls do. Here the logical order, as one left-to-right
    // run.
    virtual std::vector<DirectionalRun> visualRuns(std::u32string_view line);
    // The installed face the platform draws a character with when the faces
    // a text asked for all lack it (font fallback, as the platform's own
    // text views do), opened once and kept while the engine lives; null when
    // no installed face has it. Here none.
    virtual std::shared_ptr<FontFace> fallbackFace(char32_t code);
    // Whether the character belongs with the one before it (a combining
    // mark, a joiner, a variation selector), so that a face that has both
    // draws them together. Here none does.
    virtual bool continuesCluster(char32_t code);
};

// The engine the toolkit's fonts use; null until the library installs one
// (headless tests run without fonts: every font then measures and draws as
// one that failed to load).
std::shared_ptr<FontEngine> fontEngine();
// Replaces the engine; null removes it. Fonts made before keep the faces
// they opened.
void setFontEngine(std::shared_ptr<FontEngine> engine);

// The FreeType and fontconfig engine. It lives in the font back end
// (platform/linux/fonts): only programs that link that target may call it.
std::shared_ptr<FontEngine> makeFreeTypeFontEngine();

} // namespace Platform
