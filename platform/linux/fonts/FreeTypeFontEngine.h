#pragma once

#include "platform/FontEngine.h"
#include "platform/linux/fonts/FontconfigCatalog.h"
#include "platform/linux/fonts/FreeTypeLibrary.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace Platform {

// The system's font engine: faces opened with FreeType through one library
// and shaped with HarfBuzz, installed fonts found with fontconfig, lines put
// in visual order with FriBidi.
//
// fontconfig's listing of a font may be older than the file (cut short,
// written over with another font, removed since, and fontconfig's cache not
// made anew): a face it offers is opened and checked before it is given,
// and one whose file no longer holds it is passed over for the next.
//
// Threads: any (see FreeTypeFace and FontconfigCatalog); the fallback faces
// are kept under a lock of their own, taken before the catalog's.
class FreeTypeFontEngine final : public FontEngine {
public:
    FreeTypeFontEngine();

    std::shared_ptr<FontFace> openFace(const std::string& path, std::int32_t faceIndex) override;
    std::vector<std::string> fontFolders() override;
    std::vector<InstalledFont> installedFonts() override;
    // Only a face whose file opens and still carries one of the family names
    // fontconfig listed it under.
    std::optional<FamilyMatch> matchFamily(const std::string& family, bool bold, bool italic) override;
    // FriBidi's order.
    std::vector<DirectionalRun> visualRuns(std::u32string_view line) override;
    // fontconfig's choice (FontconfigCatalog::matchCharacter) among the faces
    // that open and map the character; remembered for each character, and
    // each face opened once.
    std::shared_ptr<FontFace> fallbackFace(char32_t code) override;
    // The combining marks by their Unicode category, the zero-width joiner,
    // the variation selectors and the emoji modifiers.
    bool continuesCluster(char32_t code) override;

private:
    std::shared_ptr<FreeTypeLibrary> m_library;
    FontconfigCatalog m_catalog;
    std::mutex m_fallbackMutex;
    // The faces fallback opened, by file and index; null for one that did
    // not open.
    std::map<std::pair<std::string, std::int32_t>, std::shared_ptr<FontFace>> m_fallbackFaces;
    // The face each character asked for came from; null where none has it.
    std::unordered_map<char32_t, std::shared_ptr<FontFace>> m_fallbackOf;
};

} // namespace Platform
