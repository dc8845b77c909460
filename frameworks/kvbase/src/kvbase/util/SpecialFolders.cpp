#include "kvbase/util/SpecialFolders.h"

#include "kvbase/util/Path.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include <dlfcn.h>
#include <unistd.h>

namespace Util {

namespace {

// $HOME followed by "/", or "/" when it is unset, as "~" is expanded.
std::string homeFolder() {
    const char* home = std::getenv("HOME");
    return home ? std::string(home) + "/" : std::string("/");
}

// An XDG base-directory variable: only an absolute path counts.
std::string xdgFolder(const char* variable, const char* defaultUnderHome) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/')
        return value;
    return homeFolder() + defaultUnderHome;
}

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The value of one XDG_..._DIR line of user-dirs.dirs, which holds shell
// assignments whose values are "$HOME/..." or absolute paths in double quotes.
// The file is only read, never run; any other value is ignored.
std::string userDirValue(const std::string& line, const std::string& key) {
    const std::string text = trimmed(line);
    if (text.compare(0, key.size() + 1, key + "=") != 0)
        return {};
    std::string raw = text.substr(key.size() + 1);
    std::string value;
    if (!raw.empty() && raw.front() == '"') {
        bool closed = false;
        for (std::size_t i = 1; i < raw.size(); ++i) {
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

    if (value == "$HOME" || value.compare(0, 6, "$HOME/") == 0) {
        const char* home = std::getenv("HOME");
        value = (home ? std::string(home) : std::string()) + value.substr(5);
        if (value.empty())
            value = "/";
    }
    if (value.empty() || value.front() != '/')
        return {};
    return value;
}

} // namespace

String documentsFolder() {
    std::ifstream userDirs(xdgFolder("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
    std::string documents;
    for (std::string line; std::getline(userDirs, line);) {
        // The last assignment wins, as when a shell reads the file.
        const std::string value = userDirValue(line, "XDG_DOCUMENTS_DIR");
        if (!value.empty())
            documents = value;
    }
    if (!documents.empty())
        return Path::asDirectory(String(documents));

    const String fallback = Path::asDirectory(String(homeFolder() + "Documents"));
    if (Path::isDirectory(fallback))
        return fallback;
    return String();
}

std::vector<String> fontFolders() {
    return {Path::asDirectory(String(xdgFolder("XDG_DATA_HOME", ".local/share") + "/fonts")),
            String("/usr/local/share/fonts/"), String("/usr/share/fonts/")};
}

String appDataFolder() {
    return Path::asDirectory(String(xdgFolder("XDG_DATA_HOME", ".local/share")));
}

String programFilesFolder() {
    return String("/opt/");
}

String moduleFolder(const void* addressInModule) {
    std::string file;
    if (addressInModule != nullptr) {
        Dl_info info{};
        if (dladdr(addressInModule, &info) != 0 && info.dli_fname != nullptr)
            file = info.dli_fname;
    } else {
        char buffer[4096];
        const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer));
        // A name that fills the buffer may have been cut short.
        if (length > 0 && static_cast<std::size_t>(length) < sizeof(buffer))
            file.assign(buffer, static_cast<std::size_t>(length));
    }
    const std::size_t separator = file.rfind('/');
    if (separator == std::string::npos)
        return String("./");
    return String(file.substr(0, separator + 1));
}

} // namespace Util
