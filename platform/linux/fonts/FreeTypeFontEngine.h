#pragma once

#include "platform/FontEngine.h"
#include "platform/linux/fonts/FontconfigCatalog.h"
#include "platform/linux/fonts/FreeTypeLibrary.h"

#include <memory>

namespace Platform {

// The system's font engine: faces opened with FreeType through one library
// and shaped with HarfBuzz, installed fonts found with fontconfig, lines put
// in visual order with FriBidi.
//
// Threads: any (see FreeTypeFace and FontconfigCatalog).
class FreeTypeFontEngine final : public FontEngine {
public:
    FreeTypeFontEngine();

    std::shared_ptr<FontFace> openFace(const std::string& path, std::int32_t faceIndex) override;
    std::vector<std::string> fontFolders() override;
    std::vector<InstalledFont> installedFonts() override;
    std::optional<FamilyMatch> matchFamily(const std::string& family, bool bold, bool italic) override;
    // FriBidi's order.
    std::vector<DirectionalRun> visualRuns(std::u32string_view line) override;

private:
    std::shared_ptr<FreeTypeLibrary> m_library;
    FontconfigCatalog m_catalog;
};

} // namespace Platform
