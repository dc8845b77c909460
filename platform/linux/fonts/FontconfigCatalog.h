#pragma once

#include "platform/FontEngine.h"

#include <fontconfig/fontconfig.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Platform {

// The installed fonts as fontconfig knows them: its font folders, the list
// of installed faces named the way a font registry names them, and its
// choice of a font for a family or for a character.
//
// Threads: any; one lock keeps the list and the fontconfig calls apart. A
// thread with little stack left (a host's small one) has the fontconfig
// calls made on a thread of their own while it waits: fontconfig's frames
// are large. A call that could not be made so answers nothing (no folders,
// no fonts, no match), and the list is tried again at the next call.
class FontconfigCatalog {
public:
    // One face as fontconfig describes it.
    struct FaceDescription {
        // Family names with their languages, in fontconfig's order.
        std::vector<std::pair<std::string, std::string>> families;
        int weight = 0;
        int slant = 0;
        std::string format;
        std::string file;
    };

    // A face fontconfig offers: where it is, and the family names
    // fontconfig read from it when it listed it.
    struct Candidate {
        FontEngine::FamilyMatch match;
        std::vector<std::string> families;
    };
    // Whether a candidate's file still holds the face fontconfig listed:
    // its listing may be older than the file (cut short, written over with
    // another font, removed since). Called with the catalog's lock held.
    using Check = std::function<bool(const Candidate&)>;

    std::vector<std::string> folders();
    // Read once, on the first call; fonts installed later are not seen.
    std::vector<FontEngine::InstalledFont> installedFonts();
    // fontconfig's choice for the family; when the check refuses it, the
    // next face of fontconfig's order for the family that passes.
    std::optional<FontEngine::FamilyMatch> matchFamily(const std::string& family, bool bold, bool italic,
                                                       const Check& check = {});
    // The first face that has the character, in fontconfig's order for the
    // default family and the user's language (the order the platform's own
    // text views fall back in), that passes the check. The order is made
    // once, at the first call.
    std::optional<FontEngine::FamilyMatch> matchCharacter(char32_t code, const Check& check);

    // The registry name of a face: its last English family name (the one
    // that carries the width or weight a style-linked family leaves to the
    // style: "DejaVu Sans Light", "DejaVu Sans Condensed"), " Bold" from
    // fontconfig's bold weight up, " Italic" for any slant, and
    // " (TrueType)" or, for PostScript outlines, " (OpenType)". Nothing for
    // faces of other formats (bitmap and Type 1 fonts).
    static std::optional<std::string> registryName(const FaceDescription& face);
    // The file relative to the first folder that holds it; nothing when
    // none does.
    static std::optional<std::string> relativeFile(const std::string& file,
                                                   const std::vector<std::string>& folders);

    FontconfigCatalog();
    ~FontconfigCatalog();
    FontconfigCatalog(const FontconfigCatalog&) = delete;
    FontconfigCatalog& operator=(const FontconfigCatalog&) = delete;

private:
    struct FontSetDeleter {
        void operator()(FcFontSet* set) const;
    };

    // With the lock held, where fontconfig has room (see the source).
    std::vector<std::string> foldersLocked();
    void listInstalledLocked();
    std::optional<FontEngine::FamilyMatch> matchFamilyLocked(const std::string& family, bool bold,
                                                             bool italic, const Check& check);
    std::optional<FontEngine::FamilyMatch> matchCharacterLocked(char32_t code, const Check& check);

    std::mutex m_mutex;
    bool m_listed = false;
    std::vector<FontEngine::InstalledFont> m_installed;
    std::unique_ptr<FcFontSet, FontSetDeleter> m_fallbackOrder;
};

} // namespace Platform
