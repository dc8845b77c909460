#include "platform/linux/fonts/FreeTypeFontEngine.h"

#include "platform/linux/fonts/FreeTypeFace.h"
#include "platform/linux/fonts/FriBidiLine.h"

namespace Platform {

FreeTypeFontEngine::FreeTypeFontEngine()
    : m_library(FreeTypeLibrary::create()) {}

std::shared_ptr<FontFace> FreeTypeFontEngine::openFace(const std::string& path, std::int32_t faceIndex) {
    return FreeTypeFace::open(m_library, path, faceIndex);
}

std::vector<std::string> FreeTypeFontEngine::fontFolders() {
    return m_catalog.folders();
}

std::vector<FontEngine::InstalledFont> FreeTypeFontEngine::installedFonts() {
    return m_catalog.installedFonts();
}

std::optional<FontEngine::FamilyMatch> FreeTypeFontEngine::matchFamily(const std::string& family, bool bold,
                                                                       bool italic) {
    return m_catalog.matchFamily(family, bold, italic);
}

std::vector<DirectionalRun> FreeTypeFontEngine::visualRuns(std::u32string_view line) {
    return friBidiVisualRuns(line);
}

std::shared_ptr<FontEngine> makeFreeTypeFontEngine() {
    return std::make_shared<FreeTypeFontEngine>();
}

} // namespace Platform
