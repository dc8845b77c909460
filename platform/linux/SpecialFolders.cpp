/*
 * Finds the user's and the system's folders from environment variables, the password database and
 * the XDG user-dirs.dirs file. homeFolder is the base: xdgBaseFolder falls back on it, and the
 * data, font and documents folders build on that. Environment values count only when they are
 * absolute paths. Apart from the fallback for documents, folders are returned without a check that
 * they exist.
 */
#include "platform/SpecialFolders.h"

#include "platform/DynamicLoader.h"
#include "platform/SystemInfo.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace Platform {

namespace {

bool isAbsolute(const char* path) {
    // An unset variable is null and an empty one fails on its terminator, so callers treat both as
    // not set.
    return path != nullptr && path[0] == '/';
}

std::optional<std::string> passwordDatabaseHome() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit; either size is only a first try.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    for (;;) {
        struct passwd entry {};
        struct passwd* found = nullptr;
        const int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means that the entry did not fit. The buffer doubles until it has reached 1 MiB,
        // six times when it starts at 16384, and then the lookup gives up.
        if (error == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || !found || !isAbsolute(found->pw_dir))
            return std::nullopt;
        // pw_dir points into buffer, so the text must be copied before the buffer goes.
        return std::string(found->pw_dir);
    }
}

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The value of one XDG_..._DIR line of user-dirs.dirs, which holds shell
// assignments whose values are "$HOME/..." or absolute paths in double quotes.
// Any other value is ignored.
std::string userDirValue(const std::string& line, const std::string& key, const std::string& home) {
    const std::string text = trimmed(line);
    // Comparing the "=" along with the key keeps a longer variable name with the same start from
    // matching; a commented line fails as well.
    if (text.compare(0, key.size() + 1, key + "=") != 0)
        return {};
    std::string raw = text.substr(key.size() + 1);
    std::string value;
    if (!raw.empty() && raw.front() == '"') {
        bool closed = false;
        for (std::size_t i = 1; i < raw.size(); ++i) {
            // A backslash takes the next character as it is, so an escaped quote does not end the
            // value. Text after the closing quote is ignored.
            if (raw[i] == '\\' && i + 1 < raw.size()) {
                value += raw[++i];
            } else if (raw[i] == '"') {
                closed = true;
                break;
            } else {
                value += raw[i];
            }
        }
        if (!closed)
            return {};
    } else {
        value = raw;
    }

    // The slash is part of the test so that "$HOMEPAGE/x" is not expanded. With the home
    // "/home/me", "$HOME/Docs" loses its first five characters and becomes "/home/me/Docs".
    if (value == "$HOME" || value.compare(0, 6, "$HOME/") == 0) {
        value = home + value.substr(5);
        if (value.empty())
            value = "/";
    }
    if (value.empty() || value.front() != '/')
        return {};
    return value;
}

} // namespace

std::optional<std::string> homeFolder() {
    const char* home = std::getenv("HOME");
    if (isAbsolute(home))
        return std::string(home);
    return passwordDatabaseHome();
}

std::optional<std::string> xdgBaseFolder(const char* variable, const char* defaultUnderHome) {
    const char* value = std::getenv(variable);
    if (isAbsolute(value))
        return std::string(value);
    std::optional<std::string> home = homeFolder();
    if (!home)
        return std::nullopt;
    return *home + "/" + defaultUnderHome;
}

std::optional<std::string> documentsFolder() {
    const std::optional<std::string> home = homeFolder();
    if (const auto config = xdgBaseFolder("XDG_CONFIG_HOME", ".config")) {
        std::ifstream userDirs(*config + "/user-dirs.dirs");
        std::string documents;
        // When the file cannot be opened, getline fails at once and the fallback below decides.
        for (std::string line; std::getline(userDirs, line);) {
            // The last assignment wins, as when a shell reads the file.
            const std::string value = userDirValue(line, "XDG_DOCUMENTS_DIR", home.value_or(std::string()));
            if (!value.empty())
                documents = value;
        }
        if (!documents.empty())
            return documents;
    }
    if (!home)
        return std::nullopt;
    const std::string fallback = *home + "/Documents";
    std::error_code error;
    // With an error_code this answers false for a missing or unreadable folder and does not throw.
    if (std::filesystem::is_directory(fallback, error))
        return fallback;
    return std::nullopt;
}

std::optional<std::string> userDataFolder() {
    return xdgBaseFolder("XDG_DATA_HOME", ".local/share");
}

std::vector<std::string> fontFolders() {
    std::vector<std::string> folders;
    // The user's own folder comes first, and is left out when neither XDG_DATA_HOME nor a home
    // gives one.
    if (const auto data = userDataFolder())
        folders.push_back(*data + "/fonts");
    folders.push_back("/usr/local/share/fonts");
    folders.push_back("/usr/share/fonts");
    return folders;
}

std::string programFilesFolder() {
    return "/opt";
}

std::optional<std::string> modulePath(const void* addressInModule) {
    // A null address asks for the running program's own path.
    if (addressInModule)
        return modulePathContaining(addressInModule);
    return systemInfo().executablePath();
}

} // namespace Platform
