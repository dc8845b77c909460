#pragma once

#include "kvbase/util/String.h"

#include <vector>

// The user's and the system's well-known folders, each in folder form
// (ending in "/"), as Platform::homeFolder and its siblings find them: the
// home is $HOME when it is an absolute path, else the password database's
// home for the user, and the XDG variables count only when they hold an
// absolute path. A folder that needs a home is a null String when no home
// can be found.
//
// Safe to call from any thread; the answer reflects the environment at the
// time of the call.
namespace Util {

// XDG_DOCUMENTS_DIR from $XDG_CONFIG_HOME/user-dirs.dirs (default
// ~/.config/user-dirs.dirs); else ~/Documents/ when that folder exists; else a
// null String.
String documentsFolder();
// Where fonts are installed: the user's $XDG_DATA_HOME/fonts/, then
// /usr/local/share/fonts/ and /usr/share/fonts/.
std::vector<String> fontFolders();
// $XDG_DATA_HOME, default ~/.local/share/.
String appDataFolder();
// Where add-on software is installed: /opt/.
String programFilesFolder();
// The folder of the file of the module that holds addressInModule (the
// process's executable when null), up to and including its last "/"; "./"
// when it cannot be found.
String moduleFolder(const void* addressInModule = nullptr);

} // namespace Util
