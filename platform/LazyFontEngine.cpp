/*
 * Each font call first goes through engine(), which has the desktop module make the real engine
 * the first time, whichever method that is. When there is none, the methods answer with null,
 * empty or default results.
 */
#include "platform/LazyFontEngine.h"

namespace Platform {

FontEngine* LazyFontEngine::engine() {
    // Threads that arrive during the first call wait here, so the read below needs no lock. A null
    // result counts as done and is not retried.
    std::call_once(m_once, [this] {
        if (const KvDesktopModule* module = m_module.load())
            m_engine = module->makeFontEngine();
    });
    return m_engine.get();
}

std::shared_ptr<FontFace> LazyFontEngine::openFace(const std::string& path, std::int32_t faceIndex) {
    FontEngine* real = engine();
    return real ? real->openFace(path, faceIndex) : nullptr;
}

std::vector<std::string> LazyFontEngine::fontFolders() {
    FontEngine* real = engine();
    return real ? real->fontFolders() : std::vector<std::string>{};
}

std::vector<FontEngine::InstalledFont> LazyFontEngine::installedFonts() {
    FontEngine* real = engine();
    return real ? real->installedFonts() : std::vector<InstalledFont>{};
}

std::optional<FontEngine::FamilyMatch> LazyFontEngine::matchFamily(const std::string& family, bool bold,
                                                                   bool italic) {
    FontEngine* real = engine();
    return real ? real->matchFamily(family, bold, italic) : std::nullopt;
}

std::vector<DirectionalRun> LazyFontEngine::visualRuns(std::u32string_view line) {
    FontEngine* real = engine();
    // The base class is named so that its default runs; an unqualified call would come back here
    // without end.
    return real ? real->visualRuns(line) : FontEngine::visualRuns(line);
}

std::shared_ptr<FontFace> LazyFontEngine::fallbackFace(char32_t code) {
    FontEngine* real = engine();
    return real ? real->fallbackFace(code) : nullptr;
}

bool LazyFontEngine::continuesCluster(char32_t code) {
    FontEngine* real = engine();
    return real && real->continuesCluster(code);
}

} // namespace Platform
