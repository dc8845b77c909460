/*
 * Forms, takes apart and normalises path text, and asks the system about it. The forming functions
 * run through fromString into makeAbsolute and leave "." and ".." in place; the normal forms run
 * through normalize and do not make a path absolute. File system calls take their path from
 * toNative, except recursive creation, which cuts the given text itself. The current directory and
 * home are looked up afresh whenever makeAbsolute needs them.
 */
#include "kvbase/util/Path.h"

#include "platform/SpecialFolders.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Util::Path {

namespace {

std::string asciiLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    // The size test comes first because the subtraction would wrap for a longer suffix and substr
    // would throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Strips trailing "/" but keeps a "/" that is the first character, so the
// root does not vanish.
std::string withoutTrailingSeparators(std::string text) {
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// Doubles the buffer from 256 bytes while getcwd reports ERANGE; the limit is tested before the
// doubling, so the last size tried is 2 MiB. Other errors give an empty string at once.
std::string currentDirectory() {
    std::string buffer(256, '\0');
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()) != nullptr)
            return buffer.c_str();
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

bool isDirectoryOnDisk(const std::string& nativePath) {
    struct stat status {};
    return !nativePath.empty() && stat(nativePath.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

FileError mkdirError(const String& path, int systemCode) {
    return FileError(4, "_wmkdir() failed", path, systemCode);
}

// Creates one folder. EEXIST on a folder is "already there"; EEXIST on
// anything else is a failure, because no folder exists at the path.
Result<bool> makeOneDirectory(const std::string& nativePath, const String& pathForError) {
    if (mkdir(nativePath.c_str(), 0777) == 0)
        return true;
    // Saved at once, since the stat inside isDirectoryOnDisk may overwrite errno.
    const int systemCode = errno;
    if (systemCode == EEXIST && isDirectoryOnDisk(nativePath))
        return false;
    return mkdirError(pathForError, systemCode);
}

// Only the first "*" is a wildcard; a later one is compared literally as part of the suffix. The
// length test keeps prefix and suffix from sharing characters: "ab*ba" needs four, so "aba" does
// not match.
bool matchesPattern(const std::string& lowerName, const std::string& lowerPattern) {
    const std::size_t star = lowerPattern.find('*');
    if (star == std::string::npos)
        return lowerName == lowerPattern;
    const std::string_view prefix = std::string_view(lowerPattern).substr(0, star);
    const std::string_view suffix = std::string_view(lowerPattern).substr(star + 1);
    return lowerName.size() >= prefix.size() + suffix.size() && startsWith(lowerName, prefix) &&
           endsWith(lowerName, suffix);
}

} // namespace

String fromString(const String& path) {
    if (path.simplified().isEmpty())
        return String();
    return makeAbsolute(path);
}

String asDirectory(const String& path) {
    String result = fromString(path);
    // A null result means no path and must not become "/".
    if (result.isNull() || result.endsWith("/"))
        return result;
    return result + "/";
}

String join(const String& folder, const String& name) {
    return fromString(folder + name);
}

String joinDirectory(const String& folder, const String& name) {
    return asDirectory(folder + name);
}

String subfolder(const String& folder, const String& name) {
    String result = folder + name;
    if (result.isEmpty() || result.endsWith("/"))
        return result;
    return result + "/";
}

String makeAbsolute(const String& path) {
    std::string text = path.toStdString();
    // Gives a lone "~" the shape the next branch handles. With the home "/home/u", "~/x" becomes
    // "/home/u/x"; "~name/x" is not expanded and counts as relative.
    if (text == "~")
        text = "~/";
    if (startsWith(text, "~/")) {
        // "/" stands in for a user without any home.
        const std::optional<std::string> home = Platform::homeFolder();
        const std::string homeFolder = home ? *home + "/" : std::string("/");
        return String(homeFolder + text.substr(2));
    }
    if (isRelative(path))
        return String(currentDirectory() + "/" + text);
    return path;
}

bool isRelative(const String& path) {
    return !path.isEmpty() && path.c_str()[0] != '/';
}

// "/a/b//" gives "b"; a path of separators only is stripped to nothing and gives an empty name.
String fileName(const String& path) {
    if (path.isEmpty())
        return path;
    std::string text = path.toStdString();
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    const std::size_t separator = text.rfind('/');
    if (separator == std::string::npos)
        return String(text);
    return String(text.substr(separator + 1));
}

String baseName(const String& path) {
    const std::string name = fileName(path).toStdString();
    // The last dot decides, even when it comes first: "a.tar.gz" gives "a.tar", and ".cfg" gives
    // an empty base name.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return fileName(path);
    return String(name.substr(0, dot));
}

String extension(const String& path) {
    const std::string name = fileName(path).toStdString();
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return String("");
    return String(name.substr(dot + 1));
}

// Trailing separators go first, so that "/a/b/" is cut to "/a" and answered as "/a/", not as the
// folder itself.
String parentDirectory(const String& path) {
    if (path.isEmpty())
        return String();
    const std::string text = withoutTrailingSeparators(path.toStdString());
    const std::size_t separator = text.rfind('/');
    // A bare name lies in the current directory. The answer is not normalised: from "/work" it
    // reads "/work/./".
    if (separator == std::string::npos)
        return asDirectory(String("."));
    if (separator == 0)
        return asDirectory(String("/"));
    return asDirectory(String(text.substr(0, separator)));
}

String longPathName(const String& path) {
    return path;
}

// Keeps the components as a stack: "/a/./b/../c/" pushes a and b, pops b, pushes c and gives
// "/a/c". Only text is examined, so ".." after a symbolic link removes the link's name, wherever
// the link points.
String normalize(const String& path) {
    if (path.isEmpty())
        return path;
    const std::string text = path.toStdString();
    const bool absolute = text.front() == '/';

    std::vector<std::string> components;
    std::size_t start = 0;
    // start may equal the size, where find and substr are still valid and give an empty component
    // that is skipped; the next start lies past the end and stops the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string component = text.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".")
            continue;
        if (component == "..") {
            if (!components.empty() && components.back() != "..") {
                components.pop_back();
                continue;
            }
            // Above the root there is only the root.
            if (absolute)
                continue;
        }
        components.push_back(component);
    }

    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i > 0)
            result += '/';
        result += components[i];
    }
    if (result.empty())
        result = ".";
    return String(result);
}

String directoryForm(const String& path) {
    if (path.isEmpty())
        return path;
    const String normal = normalize(path);
    if (normal == "/")
        return normal;
    return normal + "/";
}

String canonical(const String& path) {
    return directoryForm(longPathName(path));
}

String toBackslashes(const String& path) {
    return canonical(path);
}

String toNative(const String& path) {
    if (path.isEmpty())
        return path;
    return String(withoutTrailingSeparators(canonical(path).toStdString()));
}

String withoutTrailingSlash(const String& path) {
    return toNative(path);
}

// "/A/b" and "/a/B/" both become "/a/b/", so neither is less than the other and an ordered
// container using this comparison treats them as one key.
bool lessNoCase(const String& a, const String& b) {
    const String left = longPathName(String(asciiLower(directoryForm(a).toStdString())));
    const String right = longPathName(String(asciiLower(directoryForm(b).toStdString())));
    return left < right;
}

String toFileUrl(const String& path) {
    if (path.isEmpty() || isRelative(path))
        return String();
    static const char hexDigits[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : path.toStdString()) {
        // Unsigned, because a UTF-8 byte above 0x7F can be negative as char, and the shift would
        // then index outside hexDigits. A space gives "%20"; "%" itself gives "%25", so escaped
        // input is escaped again.
        const auto byte = static_cast<unsigned char>(c);
        // Unreserved characters, sub-delimiters, ":" and "@", and the
        // separator.
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') ||
                           std::string_view("-._~!$&'()*+,;=:@/").find(c) != std::string_view::npos;
        if (plain) {
            url += c;
        } else {
            url += '%';
            url += hexDigits[byte >> 4];
            url += hexDigits[byte & 0x0F];
        }
    }
    return String(url);
}

// stat follows links, so a link whose target is gone counts as not existing. "~" is not expanded
// here.
bool exists(const String& path) {
    if (path.isEmpty())
        return false;
    struct stat status {};
    return stat(toNative(path).c_str(), &status) == 0;
}

bool isDirectory(const String& path) {
    if (path.isEmpty())
        return false;
    return isDirectoryOnDisk(toNative(path).toStdString());
}

Result<bool> createDirectory(const String& path, bool recursive) {
    if (!recursive) {
        const String native = toNative(path);
        return makeOneDirectory(native.toStdString(), native);
    }

    const std::string text = path.toStdString();
    if (text.find('/') == std::string::npos)
        return FileError(4, "path parsing failed", path);

    // Every prefix that ends before a "/" is created, the first component of
    // a relative path included; the root and the empty parts between doubled
    // separators are skipped.
    bool created = true;
    // Starting at 1 passes over the root's separator. "/a/b/c" makes "/a" and "/a/b" but not the
    // last part; "/a/b/c/" makes all three. Folders made before a failing step stay on disk.
    for (std::size_t separator = text.find('/', 1); separator != std::string::npos;
         separator = text.find('/', separator + 1)) {
        if (text[separator - 1] == '/')
            continue;
        Result<bool> step = makeOneDirectory(text.substr(0, separator), path);
        if (!step.ok())
            return step;
        // Overwritten by each step, so the deepest folder decides and existing parents do not turn
        // the answer to false.
        created = step.value();
    }
    return created;
}

void listSubdirectories(const String& folder, std::vector<String>& names, const String& pattern,
                        bool append) {
    if (!append)
        names.clear();
    const std::string lowerPattern = asciiLower(pattern.isNull() ? std::string("*") : pattern.toStdString());

    const std::string native = toNative(folder).toStdString();
    if (native.empty())
        return;
    DIR* directory = opendir(native.c_str());
    if (directory == nullptr)
        return;
    while (const dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (name.empty() || name == "." || name == "..")
            continue;
        // The entry type of a link does not tell what it points to, and some file systems report
        // no type, so both cases need a stat of the full path. Plain folders avoid that call.
        bool folderEntry = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
            folderEntry = isDirectoryOnDisk(native + (native == "/" ? "" : "/") + name);
        if (folderEntry && matchesPattern(asciiLower(name), lowerPattern))
            names.push_back(String(name));
    }
    closedir(directory);
    // Sorts the whole list, so with append set the earlier names are mixed in with the new ones,
    // and duplicates remain.
    std::stable_sort(names.begin(), names.end());
}

} // namespace Util::Path
