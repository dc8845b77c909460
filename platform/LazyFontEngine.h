#pragma once

#include "platform/DesktopModule.h"
#include "platform/FontEngine.h"

#include <memory>
#include <mutex>

namespace Platform {

// The font engine the library installs: it loads the desktop module at the
// first font asked for and hands every call to the module's FreeType engine.
// Without the module every font measures and draws as one that failed to
// load: no face opens, no font is installed, no family matches, no face
// stands in for a character.
//
// Threads: any thread, as FontEngine; the first call makes the engine under
// a lock, later calls only read it.
class LazyFontEngine final : public FontEngine {
public:
    explicit LazyFontEngine(DesktopModuleSource module)
        : m_module(module) {}

    std::shared_ptr<FontFace> openFace(const std::string& path, std::int32_t faceIndex) override;
    std::vector<std::string> fontFolders() override;
    std::vector<InstalledFont> installedFonts() override;
    std::optional<FamilyMatch> matchFamily(const std::string& family, bool bold, bool italic) override;
    std::vector<DirectionalRun> visualRuns(std::u32string_view line) override;
    std::shared_ptr<FontFace> fallbackFace(char32_t code) override;
    bool continuesCluster(char32_t code) override;

private:
    FontEngine* engine();

    const DesktopModuleSource m_module;
    std::once_flag m_once;
    std::shared_ptr<FontEngine> m_engine;
};

} // namespace Platform
