#include "Canvas/UI/Native/text/SystemFontLookup.h"

#include "kvbase/util/Path.h"
#include "kvbase/util/SpecialFolders.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace UI {

namespace {

std::string upper(std::string text) {
    // Only a to z change and the byte count stays the same, which the prefix lengths taken from
    // the capitalised name rely on.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : char(c); });
    return text;
}

// The first n bytes of the name in ASCII capitals, the whole name when it is
// shorter.
std::string head(const std::string& name, std::size_t n) {
    return upper(name.substr(0, n));
}

struct Alias {
    const char* face;
    std::vector<const char*> standIns;
};

// Liberation Sans has Arial's metrics, so layouts made against Arial keep
// their widths; DejaVu Sans covers the rest, Noto Sans CJK the Korean and
// Chinese faces.
const std::vector<Alias>& aliasTable() {
    // Built once, on the first call, and shared by reference afterwards. Lookup stops at the first
    // entry for a face, so a second entry for the same one would have no effect.
    static const std::vector<Alias> table = {
        {"Arial", {"Liberation Sans", "DejaVu Sans"}},
        {"Arial Unicode MS", {"DejaVu Sans"}},
        {"MS Shell Dlg", {"DejaVu Sans"}},
        {"Tahoma", {"DejaVu Sans"}},
        {"New Gulim", {"Noto Sans CJK KR"}},
        {"Microsoft JhengHei", {"Noto Sans CJK TC"}},
    };
    return table;
}

} // namespace

std::vector<String> fontFaceAliases(const String& face) {
    const std::string wanted = upper(face.toStdString());
    for (const Alias& alias : aliasTable()) {
        if (upper(alias.face) == wanted) {
            std::vector<String> standIns;
            for (const char* standIn : alias.standIns)
                standIns.emplace_back(standIn);
            return standIns;
        }
    }
    return {};
}

String findSystemFontFileIn(const std::vector<Platform::FontEngine::InstalledFont>& installed,
                            const std::vector<String>& folders, const String& face, bool bold, bool italic) {
    if (installed.empty())
        return String();
    // The style words are appended in the order the installed names carry them: "Arial" in bold
    // italic becomes "ARIAL BOLD ITALIC".
    std::string target = upper(face.toStdString());
    if (bold)
        target += " BOLD";
    if (italic)
        target += " ITALIC";
    const std::size_t length = target.size();
    const bool regular = !bold && !italic;
    // 5 and 7 are the lengths of " BOLD" and " ITALIC". With the target "ARIAL", the name "Arial
    // Bold (TrueType)" has the head "ARIAL BOLD" and is turned down.
    const auto notStyled = [&](const std::string& name) {
        return head(name, length + 5) != target + " BOLD" && head(name, length + 7) != target + " ITALIC";
    };
    const auto firstPass = [&](const std::string& name) {
        if (head(name, length) != target)
            return false;
        if (!regular)
            return true;
        // 11 is the length of both " (TRUETYPE)" and " (OPENTYPE)". A longer family such as "Arial
        // Narrow (TrueType)" fails here for "ARIAL", though the second pass would accept it.
        const std::string kind = head(name, length + 11);
        return notStyled(name) && (kind == target + " (TRUETYPE)" || kind == target + " (OPENTYPE)");
    };
    const auto secondPass = [&](const std::string& name) {
        return head(name, length) == target && (!regular || notStyled(name));
    };
    auto match = std::find_if(installed.begin(), installed.end(),
                              [&](const auto& font) { return firstPass(font.name); });
    // The looser pass runs over the whole list only after the strict one has failed, so an exact
    // family entry wins even when it is listed later.
    if (match == installed.end())
        match = std::find_if(installed.begin(), installed.end(),
                             [&](const auto& font) { return secondPass(font.name); });
    if (match == installed.end() || match->file.empty())
        return String();
    for (const String& folder : folders) {
        const String path = Util::Path::join(folder, String(match->file));
        if (!path.isNull() && Util::Path::exists(path))
            return path;
    }
    return String();
}

String findSystemFontFile(const String& face, bool bold, bool italic) {
    const std::shared_ptr<Platform::FontEngine> engine = Platform::fontEngine();
    if (!engine || face.isEmpty())
        return String();
    const std::vector<Platform::FontEngine::InstalledFont> installed = engine->installedFonts();
    const std::vector<String> folders = Util::fontFolders();
    String path = findSystemFontFileIn(installed, folders, face, bold, italic);
    for (const String& standIn : fontFaceAliases(face)) {
        if (!path.isNull())
            break;
        path = findSystemFontFileIn(installed, folders, standIn, bold, italic);
    }
    return path;
}

} // namespace UI
