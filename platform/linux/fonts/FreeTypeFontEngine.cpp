/*
 * Joins fontconfig's catalog to faces opened through one FreeType library, and remembers which
 * face serves a character the text's own font lacks. fontconfig's listing can be older than the
 * files, so candidates are opened and tested before they are accepted. The fallback path keeps two
 * maps under m_fallbackMutex, one of faces by file and index, refused ones included, and one of
 * choices by character. A remembered choice is made again when a file refused on the way to it has
 * changed.
 */
#include "platform/linux/fonts/FreeTypeFontEngine.h"

#include "platform/linux/fonts/FreeTypeFace.h"
#include "platform/linux/fonts/FriBidiLine.h"

#include <hb.h>

#include <algorithm>

#include <strings.h>

namespace Platform {

FreeTypeFontEngine::FreeTypeFontEngine()
    : m_library(FreeTypeLibrary::create()) {}

// Opens a new face at each call; the faces kept for fallback are not shared with these callers.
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
    // Runs with the catalog's lock held, so it must not call back into m_catalog.
    return m_catalog.matchFamily(family, bold, italic, [this](const FontconfigCatalog::Candidate& candidate) {
        const std::shared_ptr<FreeTypeFace> face =
            FreeTypeFace::open(m_library, candidate.match.file, candidate.match.faceIndex);
        if (!face)
            return false;
        const std::string& name = face->info().familyName;
        // A face that names no family passes, as there is nothing to compare. Otherwise one listed
        // name must agree, letter case aside: a file listed as "DejaVu Sans" that now holds
        // "Liberation Serif" is refused.
        return name.empty() || std::any_of(candidate.families.begin(), candidate.families.end(),
                                           [&name](const std::string& listed) {
                                               return ::strcasecmp(listed.c_str(), name.c_str()) == 0;
                                           });
    });
}

std::vector<DirectionalRun> FreeTypeFontEngine::visualRuns(std::u32string_view line) {
    return friBidiVisualRuns(line);
}

// Call with m_fallbackMutex held. False for a key never tried and for a face that opened, so a
// true answer means that another open is worth its cost.
bool FreeTypeFontEngine::refusedFileChanged(const FaceKey& key) const {
    const auto found = m_fallbackFaces.find(key);
    return found != m_fallbackFaces.end() && !found->second.face &&
           identityOfPath(key.first) != found->second.refusedFile;
}

// Call with m_fallbackMutex held. The reference points into m_fallbackFaces, and a later retry of
// the same key can replace what it refers to, so a caller that keeps the face copies the pointer.
const std::shared_ptr<FontFace>& FreeTypeFontEngine::fallbackFaceOf(const FaceKey& key) {
    auto found = m_fallbackFaces.find(key);
    if (found != m_fallbackFaces.end() && (found->second.face || !refusedFileChanged(key)))
        return found->second.face;
    // The identity is read before the open: a file that changes after it
    // was read is tried again, never taken for the one refused.
    FallbackFace opened;
    opened.refusedFile = identityOfPath(key.first);
    opened.face = FreeTypeFace::open(m_library, key.first, key.second);
    if (opened.face)
        opened.refusedFile.reset();
    if (found == m_fallbackFaces.end())
        found = m_fallbackFaces.emplace(key, std::move(opened)).first;
    else
        found->second = std::move(opened);
    return found->second.face;
}

std::shared_ptr<FontFace> FreeTypeFontEngine::fallbackFace(char32_t code) {
    // Bounds what a text of ever new characters can make the engine keep.
    constexpr std::size_t kRememberedCharacters = 8192;
    // Held through the search as well, so this mutex is taken before the catalog's lock; the check
    // must not take them the other way round.
    std::lock_guard<std::mutex> lock(m_fallbackMutex);
    const auto known = m_fallbackOf.find(code);
    if (known != m_fallbackOf.end()) {
        // Only a choice made while a face was refused costs a look at the
        // refused files: a status of each at each question, until they open.
        const std::vector<FaceKey>& passedOver = known->second.passedOver;
        if (std::none_of(passedOver.begin(), passedOver.end(),
                         [this](const FaceKey& key) { return refusedFileChanged(key); }))
            return known->second.face;
        // The old entry has to go, because the emplace at the end leaves an existing one untouched
        // and would answer the outdated choice.
        m_fallbackOf.erase(known);
    }
    FallbackChoice chosen;
    // The answer is not used: the check itself keeps the opened face in chosen, which stays null
    // when no candidate passes. That null is remembered too.
    m_catalog.matchCharacter(code, [this, code, &chosen](const FontconfigCatalog::Candidate& candidate) {
        FaceKey key(candidate.match.file, candidate.match.faceIndex);
        const std::shared_ptr<FontFace>& face = fallbackFaceOf(key);
        if (!face) {
            chosen.passedOver.push_back(std::move(key));
            return false;
        }
        // A face that opened but lacks the character is not noted in passedOver, which is for
        // files that may open later.
        if (face->glyphIndex(code) == 0)
            return false;
        chosen.face = face;
        return true;
    });
    // Forgets the choices all at once; the opened faces stay in m_fallbackFaces, so choosing again
    // does not reopen them.
    if (m_fallbackOf.size() >= kRememberedCharacters)
        m_fallbackOf.clear();
    return m_fallbackOf.emplace(code, std::move(chosen)).first->second.face;
}

bool FreeTypeFontEngine::continuesCluster(char32_t code) {
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), hb_codepoint_t(code))) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
        return true;
    default:
        break;
    }
    // Characters outside the mark categories that still belong to the one before them, such as the
    // zero width joiner, skin tones and tags, along with the variation selectors. In U+1F44D
    // U+1F3FD the second is a skin tone and stays with the hand.
    return code == 0x200D || (code >= 0xFE00 && code <= 0xFE0F) || (code >= 0x1F3FB && code <= 0x1F3FF) ||
           (code >= 0xE0020 && code <= 0xE007F) || (code >= 0xE0100 && code <= 0xE01EF);
}

std::shared_ptr<FontEngine> makeFreeTypeFontEngine() {
    return std::make_shared<FreeTypeFontEngine>();
}

} // namespace Platform
