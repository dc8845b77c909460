/*
 * Answers each folder query by calling its Platform counterpart and turning the result into a
 * String in folder form; a single folder the platform cannot name becomes a default String.
 */
#include "kvbase/util/SpecialFolders.h"

#include "kvbase/util/Path.h"
#include "platform/SpecialFolders.h"

namespace Util {

namespace {

String folderOf(const std::optional<std::string>& folder) {
    return folder ? Path::asDirectory(String(*folder)) : String();
}

} // namespace

String documentsFolder() {
    return folderOf(Platform::documentsFolder());
}

std::vector<String> fontFolders() {
    std::vector<String> folders;
    for (const std::string& folder : Platform::fontFolders())
        folders.push_back(Path::asDirectory(String(folder)));
    return folders;
}

String appDataFolder() {
    return folderOf(Platform::userDataFolder());
}

String programFilesFolder() {
    return folderOf(Platform::programFilesFolder());
}

String moduleFolder(const void* addressInModule) {
    // A missing path and a path without a slash both end as npos and give "./". For "/opt/a/b.so"
    // the last slash is at 6, so the first 7 bytes, "/opt/a/", are returned.
    const std::optional<std::string> file = Platform::modulePath(addressInModule);
    const std::size_t separator = file ? file->rfind('/') : std::string::npos;
    if (separator == std::string::npos)
        return String("./");
    return String(file->substr(0, separator + 1));
}

} // namespace Util
