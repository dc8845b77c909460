/*
 * Answers from fontconfig which folders hold fonts, which fonts are installed, and which face
 * serves a family or a character. The public queries take m_mutex and run their Locked
 * counterparts through runWithStackRoom, so the Locked methods can use each other without locking
 * again. The installed list and the fallback order for characters are kept between calls under
 * that mutex. Both matches offer candidates to the caller's check in fontconfig's order and return
 * the first one accepted.
 */
#include "platform/linux/fonts/FontconfigCatalog.h"

#include "platform/StackRoom.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>

namespace Platform {

namespace {

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

struct ObjectSetDeleter {
    void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
};
struct StrListDeleter {
    void operator()(FcStrList* list) const { FcStrListDone(list); }
};

// What fontconfig's own frames need: it reads its configuration through
// handlers with frames of several kilobytes each, nested as its files
// include each other, and lists fonts with a table of 32 KiB on the stack.
// A host's thread may have less in all (64 KiB), so the calls that may load
// the configuration or list fonts run where there is this much.
constexpr std::size_t kFontconfigStackRoom = 512 * 1024;

// The result stays fontconfig's own, so callers never destroy it; null means it could not
// initialise, and they then give an empty answer.
FcConfig* configuration() {
    // FcInit loads the configuration once per process; later calls only
    // check that it is there.
    return FcInit() ? FcConfigGetCurrent() : nullptr;
}

// Copies the n-th value, since the string belongs to the pattern. Past the last value it gives
// nullopt, which is what ends the loops over family names.
std::optional<std::string> stringOf(FcPattern* pattern, const char* object, int n = 0) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, n, &value) != FcResultMatch || !value)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(value));
}

int intOf(FcPattern* pattern, const char* object, int fallback) {
    int value = fallback;
    if (FcPatternGetInteger(pattern, object, 0, &value) != FcResultMatch)
        return fallback;
    return value;
}

// Copies everything out, so the candidate outlives the pattern. A pattern without a file gives an
// empty file name, which the matching methods treat as unusable.
FontconfigCatalog::Candidate candidateOf(FcPattern* font) {
    FontconfigCatalog::Candidate candidate;
    for (int n = 0;; ++n) {
        std::optional<std::string> family = stringOf(font, FC_FAMILY, n);
        if (!family)
            break;
        candidate.families.push_back(std::move(*family));
    }
    candidate.match.family = candidate.families.empty() ? "" : candidate.families.front();
    candidate.match.file = stringOf(font, FC_FILE).value_or("");
    candidate.match.faceIndex = intOf(font, FC_INDEX, 0);
    return candidate;
}

} // namespace

FontconfigCatalog::FontconfigCatalog() = default;
FontconfigCatalog::~FontconfigCatalog() = default;

// Destroys the patterns in the set too, so those read from set->fonts are never wrapped in
// Pattern.
void FontconfigCatalog::FontSetDeleter::operator()(FcFontSet* set) const {
    FcFontSetDestroy(set);
}

// A bold italic TrueType face of family Foo becomes "Foo Bold Italic (TrueType)". Formats other
// than TrueType and CFF have no name here, and neither has a face without a family.
std::optional<std::string> FontconfigCatalog::registryName(const FaceDescription& face) {
    const char* suffix = nullptr;
    if (face.format == "TrueType")
        suffix = " (TrueType)";
    else if (face.format == "CFF")
        suffix = " (OpenType)";
    if (!suffix || face.families.empty())
        return std::nullopt;
    // The first family is the fallback; a non-empty English one replaces it, wherever it stands in
    // the list. With several English names the last one wins.
    std::string family = face.families.front().first;
    for (const auto& [name, language] : face.families)
        if (language == "en" && !name.empty())
            family = name;
    if (family.empty())
        return std::nullopt;
    std::string name = family;
    // Weights above bold, such as black, also read " Bold", while semi-bold adds nothing. Every
    // slant but roman reads " Italic", oblique included.
    if (face.weight >= FC_WEIGHT_BOLD)
        name += " Bold";
    if (face.slant != FC_SLANT_ROMAN)
        name += " Italic";
    return name + suffix;
}

// Gives the path below the first folder that contains the file: "/fonts/tt/a.ttf" with "/fonts"
// gives "tt/a.ttf". The slash in the prefix keeps "/fonts2/a.ttf" from matching "/fonts".
std::optional<std::string> FontconfigCatalog::relativeFile(const std::string& file,
                                                           const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        const std::string prefix = folder + "/";
        if (file.size() > prefix.size() && file.compare(0, prefix.size(), prefix) == 0)
            return file.substr(prefix.size());
    }
    return std::nullopt;
}

std::vector<std::string> FontconfigCatalog::folders() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> found;
    runWithStackRoom(kFontconfigStackRoom, [&] { found = foldersLocked(); });
    return found;
}

// Needs m_mutex held and the larger stack, as listInstalledLocked also calls it from inside its
// own locked run.
std::vector<std::string> FontconfigCatalog::foldersLocked() {
    std::vector<std::string> all;
    FcConfig* config = configuration();
    if (!config)
        return all;
    // Every folder scanned, the configured ones and those found below them,
    // in the configuration's order; only the configured ones are kept.
    std::unique_ptr<FcStrList, StrListDeleter> list(FcConfigGetFontDirs(config));
    if (!list)
        return all;
    while (FcChar8* entry = FcStrListNext(list.get())) {
        std::string folder(reinterpret_cast<const char*>(entry));
        // Without trailing slashes, equal folders compare equal and the prefix test below works;
        // the size test leaves "/" itself intact.
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        if (!folder.empty() && std::find(all.begin(), all.end(), folder) == all.end())
            all.push_back(folder);
    }
    std::vector<std::string> configured;
    for (const std::string& folder : all) {
        // From "/a", "/a/b" and "/ab", only "/a/b" is dropped, as it begins with "/a/". The length
        // test keeps a folder from counting as below itself.
        const bool below = std::any_of(all.begin(), all.end(), [&](const std::string& other) {
            return folder.size() > other.size() + 1 && folder.compare(0, other.size() + 1, other + "/") == 0;
        });
        if (!below)
            configured.push_back(folder);
    }
    return configured;
}

// Lists once and returns a copy, which the caller reads without the lock. A false result from
// runWithStackRoom leaves m_listed unset, so the next call tries again.
std::vector<FontEngine::InstalledFont> FontconfigCatalog::installedFonts() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_listed)
        m_listed = runWithStackRoom(kFontconfigStackRoom, [this] { listInstalledLocked(); });
    return m_installed;
}

void FontconfigCatalog::listInstalledLocked() {
    FcConfig* config = configuration();
    if (!config)
        return;
    const std::vector<std::string> fontFolders = foldersLocked();
    // An empty pattern matches every font. The listed patterns carry only the properties named in
    // the object set, so one read in the loop below must be named there as well.
    Pattern all(FcPatternCreate());
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(FcObjectSetBuild(
        FC_FAMILY, FC_FAMILYLANG, FC_WEIGHT, FC_SLANT, FC_FONTFORMAT, FC_FILE, static_cast<char*>(nullptr)));
    if (!all || !objects)
        return;
    std::unique_ptr<FcFontSet, FontSetDeleter> set(FcFontList(config, all.get(), objects.get()));
    if (!set)
        return;
    for (int i = 0; i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        FaceDescription face;
        // Families and their languages are parallel lists: index n pairs a name with its language,
        // or with "" where none is given.
        for (int n = 0;; ++n) {
            const std::optional<std::string> family = stringOf(font, FC_FAMILY, n);
            if (!family)
                break;
            face.families.emplace_back(*family, stringOf(font, FC_FAMILYLANG, n).value_or(""));
        }
        face.weight = intOf(font, FC_WEIGHT, FC_WEIGHT_REGULAR);
        face.slant = intOf(font, FC_SLANT, FC_SLANT_ROMAN);
        face.format = stringOf(font, FC_FONTFORMAT).value_or("");
        face.file = stringOf(font, FC_FILE).value_or("");
        // A font is listed only if it has both a registry name and a file inside one of the
        // folders.
        const std::optional<std::string> name = registryName(face);
        const std::optional<std::string> file = relativeFile(face.file, fontFolders);
        if (name && file)
            m_installed.push_back(FontEngine::InstalledFont{*name, *file});
    }
    // Comparing name and then file puts equal entries side by side, which std::unique needs to
    // find them.
    std::sort(m_installed.begin(), m_installed.end(), [](const auto& a, const auto& b) {
        return a.name != b.name ? a.name < b.name : a.file < b.file;
    });
    // A collection file lists one face per index under one name: keep one.
    m_installed.erase(std::unique(m_installed.begin(), m_installed.end()), m_installed.end());
}

// The check runs while m_mutex is held, so it must not call back into this catalog: the mutex
// would be locked twice by one thread.
std::optional<FontEngine::FamilyMatch> FontconfigCatalog::matchFamily(const std::string& family, bool bold,
                                                                      bool italic, const Check& check) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::optional<FontEngine::FamilyMatch> found;
    runWithStackRoom(kFontconfigStackRoom, [&] { found = matchFamilyLocked(family, bold, italic, check); });
    return found;
}

std::optional<FontEngine::FamilyMatch> FontconfigCatalog::matchFamilyLocked(const std::string& family,
                                                                            bool bold, bool italic,
                                                                            const Check& check) {
    FcConfig* config = configuration();
    Pattern pattern(FcPatternCreate());
    if (!config || !pattern)
        return std::nullopt;
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Both substitutions must come before matching: the first applies the configuration's rules,
    // such as aliases, the second fills in properties still missing.
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    // FcFontMatch gives the nearest font even when the family is not installed. The candidate
    // carries all its family names, so the check can tell a substitute from the family asked for.
    Pattern match(FcFontMatch(config, pattern.get(), &result));
    if (!match)
        return std::nullopt;
    const Candidate chosen = candidateOf(match.get());
    if (chosen.match.file.empty())
        return std::nullopt;
    // An empty check accepts the best match; the costlier full sort is made only after a refusal.
    if (!check || check(chosen))
        return chosen.match;
    // The rest of fontconfig's order for the family, best first.
    std::unique_ptr<FcFontSet, FontSetDeleter> sorted(
        FcFontSort(config, pattern.get(), FcFalse, nullptr, &result));
    for (int i = 0; sorted && i < sorted->nfont; ++i) {
        const Candidate next = candidateOf(sorted->fonts[i]);
        // Skips the face already refused. The index is compared too, since another face of the
        // same collection file still deserves its turn.
        if (next.match.file.empty() ||
            (next.match.file == chosen.match.file && next.match.faceIndex == chosen.match.faceIndex))
            continue;
        if (check(next))
            return next.match;
    }
    return std::nullopt;
}

// The check must be set here, as it is called without a test for an empty one. It runs under
// m_mutex, as in matchFamily.
std::optional<FontEngine::FamilyMatch> FontconfigCatalog::matchCharacter(char32_t code, const Check& check) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::optional<FontEngine::FamilyMatch> found;
    runWithStackRoom(kFontconfigStackRoom, [&] { found = matchCharacterLocked(code, check); });
    return found;
}

std::optional<FontEngine::FamilyMatch> FontconfigCatalog::matchCharacterLocked(char32_t code, const Check& check) {
    // The order comes from a pattern without family or character, so one sort serves every code
    // and later calls only walk it. If building fails, m_fallbackOrder stays null and the next
    // call tries again.
    if (!m_fallbackOrder) {
        FcConfig* config = configuration();
        Pattern pattern(FcPatternCreate());
        if (!config || !pattern)
            return std::nullopt;
        FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
        FcDefaultSubstitute(pattern.get());
        FcResult result = FcResultNoMatch;
        // Untrimmed: a face that adds nothing to those before it still
        // stands in for one of them that turns out to be unusable.
        m_fallbackOrder.reset(FcFontSort(config, pattern.get(), FcFalse, nullptr, &result));
        if (!m_fallbackOrder)
            return std::nullopt;
    }
    for (int i = 0; i < m_fallbackOrder->nfont; ++i) {
        FcPattern* font = m_fallbackOrder->fonts[i];
        FcCharSet* characters = nullptr;
        // The coverage test comes first, so names are copied and the check is run only for faces
        // that list the character. The character set belongs to the pattern and is not destroyed
        // here.
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &characters) != FcResultMatch || !characters ||
            !FcCharSetHasChar(characters, FcChar32(code)))
            continue;
        const Candidate candidate = candidateOf(font);
        if (!candidate.match.file.empty() && check(candidate))
            return candidate.match;
    }
    return std::nullopt;
}

} // namespace Platform
