#pragma once

#include <optional>
#include <string>
#include <vector>

// The current user's home and the well-known folders under it, found by one
// rule: the home is $HOME when it holds an absolute path, else the home the
// password database gives the user; XDG variables count only when they hold
// an absolute path, else their default under that home applies. Folders come
// without a trailing "/". Nothing is answered when no home can be found,
// rather than a folder under "/".
//
// Any thread may call; every answer reflects the environment at the time of
// the call.
namespace Platform {

std::optional<std::string> homeFolder();

// The XDG base folder the variable names (XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_CACHE_HOME), else defaultUnderHome (".config") in the home.
std::optional<std::string> xdgBaseFolder(const char* variable, const char* defaultUnderHome);

// XDG_DOCUMENTS_DIR from user-dirs.dirs in the configuration folder, read as
// data and never run; else "Documents" in the home when that folder exists.
std::optional<std::string> documentsFolder();

// Per-user data: $XDG_DATA_HOME, default ~/.local/share.
std::optional<std::string> userDataFolder();

// Where fonts are installed: the user's data folder's "fonts" when there is
// a home, then /usr/local/share/fonts and /usr/share/fonts.
std::vector<std::string> fontFolders();

// Where add-on software is installed.
std::string programFilesFolder();

// The file of the module (the executable or a shared library) whose image
// holds the address; the executable's for a null address.
std::optional<std::string> modulePath(const void* addressInModule);

} // namespace Platform
