#pragma once

#include "platform/FontEngine.h"
#include "platform/linux/FileIdentity.h"
#include "platform/linux/fonts/FontconfigCatalog.h"
#include "platform/linux/fonts/FreeTypeLibrary.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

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
    // each face opened once. A face whose file could not be opened (cut
    // short while it was written, removed for a moment) is tried again once
    // the file's identity (inode, size, modification time) is no longer the
    // one it had then, and so is every choice made while it was refused.
    std::shared_ptr<FontFace> fallbackFace(char32_t code) override;
    // The combining marks by their Unicode category, the zero-width joiner,
    // the variation selectors and the emoji modifiers.
    bool continuesCluster(char32_t code) override;

private:
    using FaceKey = std::pair<std::string, std::int32_t>;
    struct FallbackFace {
        // Null for one that did not open.
        std::shared_ptr<FontFace> face;
        // What the file was as the open was refused; none when there was
        // no file.
        std::optional<FileIdentity> refusedFile;
    };
    struct FallbackChoice {
        // Null where no face has the character.
        std::shared_ptr<FontFace> face;
        // The refused faces that fontconfig offered before the choice.
        std::vector<FaceKey> passedOver;
    };

    // The face of the key, opened at its first use, or again when it was
    // refused and its file changed since; null when it does not open.
    const std::shared_ptr<FontFace>& fallbackFaceOf(const FaceKey& key);
    // Whether the file of a face refused before has changed since.
    bool refusedFileChanged(const FaceKey& key) const;

    std::shared_ptr<FreeTypeLibrary> m_library;
    FontconfigCatalog m_catalog;
    std::mutex m_fallbackMutex;
    // The faces fallback opened, by file and index.
    std::map<FaceKey, FallbackFace> m_fallbackFaces;
    // The face each character asked for came from.
    std::unordered_map<char32_t, FallbackChoice> m_fallbackOf;
};

} // namespace Platform
