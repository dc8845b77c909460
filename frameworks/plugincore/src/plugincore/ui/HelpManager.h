#pragma once

#include "plugincore/PluginDefinition.h"

#include "params/Object.h"

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <map>
#include <span>

namespace Help {

// Opens the product's HTML help in the user's web browser: a topic number
// names a page of the help tree that the companion application installs
// under the documents folder ("Quorlan/<application folder>/HTML Help/en/"),
// or under an override folder when one is given and not empty. The page's
// file URL goes to the desktop's opener; when that fails, a warning box says
// whether the browser could not be started or the help files are missing.
//
// The monitor window makes one on the first help request, with the
// definition's companionApplicationName() and helpTopicPages() and the
// "HelpDocPath" setting (absent when the store has no such value), and keeps
// it until the window goes.
//
// User-interface thread only; launch blocks while its warning box is open.
class HelpManager : public Object {
public:
    static const char* const kCaption;           // "Unable to Launch Help"
    static const char* const kBrowserFailedText; // the page exists, the opener failed
    static const char* const kNotInstalledText;  // the page does not exist

    // A topic that occurs twice in the table takes its later row.
    HelpManager(const String& applicationFolder, std::span<const HelpTopicPage> topicTable,
                checked_value<String> overrideFolder);
    ~HelpManager() override;

    // owner: the window the warning box stays above, the editor's; a box
    // that a click on the host could hide behind it would look like a hung
    // host while it blocks. 0: none.
    void launch(std::int32_t topic, std::uintptr_t owner = 0);

    // The page's path, as launch opens it: an unknown topic gives the help
    // folder itself; null without an override and a documents folder.
    String pagePath(std::int32_t topic) const;

private:
    String m_applicationFolder;
    std::map<std::int32_t, String> m_topics;
    checked_value<String> m_overrideFolder;
};

} // namespace Help
