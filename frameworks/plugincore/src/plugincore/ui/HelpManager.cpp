/*
 * Turns a topic number into a page path, the path into a file URL, and hands that to the desktop's
 * opener. The constructor loads the topic table into a map that pagePath searches; launch uses the
 * resulting path twice, first for the URL and, after a failure, to choose the warning text.
 */
#include "plugincore/ui/HelpManager.h"

#include "Canvas/UI/Native/dialogs/MessageBoxes.h"

#include "kvbase/util/Path.h"
#include "kvbase/util/ShellOpen.h"
#include "kvbase/util/SpecialFolders.h"

namespace Help {

const char* const HelpManager::kCaption = "Unable to Launch Help";
const char* const HelpManager::kBrowserFailedText =
    "An error occurred while trying to launch your web browser to view the help documentation.  Please "
    "contact Quorlan support for assistance.";
const char* const HelpManager::kNotInstalledText =
    "Quorlan Qx could not display the documentation because it could not find the help documentation "
    "installed at the expected location.  Reinstall Qx to restore the help files.";

HelpManager::HelpManager(const String& applicationFolder, std::span<const HelpTopicPage> topicTable,
                         checked_value<String> overrideFolder)
    : Object("HelpManager")
    , m_applicationFolder(applicationFolder)
    , m_overrideFolder(std::move(overrideFolder)) {
    // Assigning through the index lets a later row overwrite an earlier one; emplace would keep
    // the first.
    for (const HelpTopicPage& row : topicTable)
        m_topics[row.topic] = String(row.page);
}

HelpManager::~HelpManager() = default;

String HelpManager::pagePath(std::int32_t topic) const {
    const auto found = m_topics.find(topic);
    const String page = found != m_topics.end() ? found->second : String("");
    // The override stands for the folder that holds the pages, so none of the levels added below
    // apply to it, and the documents folder is not even asked for.
    if (m_overrideFolder.valid && !m_overrideFolder.value.isEmpty())
        return Util::Path::join(Util::Path::subfolder(m_overrideFolder.value, ""), page);
    const String documents = Util::documentsFolder();
    if (documents.isEmpty())
        return String();
    String folder = Util::Path::subfolder(documents, "Quorlan");
    folder = Util::Path::subfolder(folder, m_applicationFolder);
    folder = Util::Path::subfolder(folder, "HTML Help/en");
    return Util::Path::join(folder, page);
}

void HelpManager::launch(std::int32_t topic, std::uintptr_t owner) {
    const String path = pagePath(topic);
    // No path (no documents folder) or one that makes no URL starts
    // nothing: the box then says what it can.
    const String url = Util::Path::toFileUrl(path);
    // An empty URL stops the test before the opener is called, and falls through to the warning
    // box.
    if (!url.isEmpty() && Util::openUrl(url))
        return;
    // The path is checked only after a failure. An unknown topic's path is the help folder itself,
    // so if that folder exists the box blames the browser.
    const char* text = Util::Path::exists(path) ? kBrowserFailedText : kNotInstalledText;
    UI::Native::showMessageBox(owner, kCaption, text, false, UI::Native::MessageIcon::Warning);
}

} // namespace Help
