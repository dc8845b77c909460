// The user-interface side of the instance, around its editor: the idle work
// of the plug-in timer and the editor's reopening after a re-setup, the
// settings-derived services (language, help file, data folder, version
// text), the analytics manager it starts with, and the small selectors that
// answer for the editor or the wrapper: presets, custom data, element
// information and host requests. The editor's own selectors are in
// Plugin.cpp.

#include "plugincore/Plugin.h"

#include "analytics/AnalyticsManager.h"
#include "analytics/AnalyticsSetup.h"
#include "dsp/DSPSetBase.h"
#include "dsp/Element.h"
#include "kvbase/context/ContextBase.h"
#include "kvbase/util/ConfigFile.h"
#include "kvbase/util/Path.h"
#include "kvbase/util/SpecialFolders.h"
#include "kvbase/util/Translator.h"
#include "plugincore/PluginDefinition.h"
#include "plugincore/PluginDescription.h"
#include "plugincore/PluginFormat.h"
#include "plugincore/TransformBase.h"

namespace {

// Selector 40's codes: one the wrapper sends and expects accepted, one that
// hands a text to the editor.
constexpr std::int32_t kAcceptedCustomCode = static_cast<std::int32_t>(0x8070A002u);
constexpr std::int32_t kEditorTextCustomCode = static_cast<std::int32_t>(0x695034ADu);

// Selector 37's queries.
enum InfoQuery : std::int32_t {
    ElementCount = 0,
    ElementAt = 1,
    SettleHook = 2,
    HotDrawMode = 3,
    HotDrawTextOnly = 4,
    DrawingNotification = 5
};

constexpr std::size_t kElementNameCapacity = sizeof(InfoQueryRecord::elementName);

// Language::indexFromCode's answer for a code it does not know.
constexpr int kNoLanguage = 7;

} // namespace

// ---- The plug-in timer ----

void Plugin::timerTick() {
    if (!m_active)
        return;
    if (m_reopenRequested) {
        m_reopenRequested = false;
        reopenEditor();
    }

    if (m_hostParameterChanged.exchange(false)) {
        dspSet().UpdateControllers();
        historyChanged();
    }

    dspSet().Idle();
    m_transform->onIdle();
    m_context->idle();

    std::int32_t pending = 1;
    if (m_latencyPending[1].compare_exchange_strong(pending, 0)) {
        dspSet().UpdateControllers();
        updateLatency(1, true);
    }
}

void Plugin::reopenEditor() {
    if (!m_editor)
        return;
    void* parent = m_editorParentWindow;
    const PluginEditor::Placement placement = m_editor->placement();
    closeEditor(false);
    m_elementKeepAlive.clear();
    loadElementSettings();
    if (!m_pendingRestore.empty()) {
        // Emptied only afterwards: automation stays unreported while the
        // state the re-setup kept goes back in.
        restoreState(static_cast<std::int32_t>(m_pendingRestore.size()), m_pendingRestore.data(),
                     definition().versionNumber());
        m_pendingRestore.clear();
    }
    openEditor(parent, placement.x, placement.y, 0, placement.hostWindowState, placement.takeKeyboardFocus,
               placement.frameObject, false);
}

// ---- Settings and folders ----

String Plugin::languageCode() {
    const String code = m_settings->getString(String("Lang"), String("en"));
    if (Language::indexFromCode(code) >= kNoLanguage)
        return String("en");
    return code;
}

String Plugin::helpFilePath() {
    const PluginDefinition& def = definition();
    const String explicitPath = def.helpFilePath();
    if (!explicitPath.isEmpty())
        return explicitPath;

    String file = def.helpFile();
    if (file.indexOf("%LANGUAGE").valid)
        file = file.replace(String("%LANGUAGE"), languageCode());
    if (file.isEmpty())
        return String("");

    const String programFiles = Util::Path::withoutTrailingSlash(Util::programFilesFolder());
    String folder = m_settings->getString(
        String("InstallPath"),
        String("%1/%2/%3").arg(programFiles).arg(def.makerName()).arg(def.productCode()));
    if (!folder.endsWith(String("/")) && !folder.endsWith(String("\\")))
        folder += String("/");
    return folder + file;
}

String Plugin::dataFolder() {
    const PluginDefinition& def = definition();
    const String base = Util::appDataFolder();
    // Without a home there is no per-user data folder, rather than one
    // relative to wherever the host happens to run.
    if (base.isNull())
        return String();
    const String folder = Util::Path::asDirectory(
        String("%1%2/%3").arg(base).arg(def.makerName()).arg(def.productCode()));
    // A folder that cannot be made shows up when its files are written.
    if (!folder.isNull() && !Util::Path::isDirectory(folder))
        (void)Util::Path::createDirectory(folder, true);
    return folder;
}

String Plugin::versionText(bool twoLines) {
    const PluginDefinition& def = definition();
    String text = String("v%1.%2").arg(def.versionText()).arg(def.buildNumber());
    text += String(twoLines ? "\n" : ".");
    text += String("WIN64.");
    text += formatName(format());
    return text;
}

void Plugin::postCustomMessage(std::int32_t code, void* pointer) {
    // The message goes to the editor's parent window; there is none without
    // an open editor, and then nothing is posted.
    if (!m_editor || !m_editorParentWindow)
        return;
    (void)code;
    (void)pointer;
}

// ---- Analytics ----

void Plugin::createAnalytics() {
    const PluginDefinition& def = definition();
    const checked_value<String> key = def.analyticsSettingsKey();
    std::unique_ptr<Util::ConfigFile> analyticsStore;
    if (key.valid && !key.value.isEmpty())
        analyticsStore = std::make_unique<Util::ConfigFile>(key.value);
    Util::ConfigFile& store = analyticsStore ? *analyticsStore : *m_settings;
    m_analytics = Analytics::createAnalyticsManager(
        def.productCode(), String("%1.%2").arg(def.versionText()).arg(def.buildNumber()),
        def.analyticsTrackingId(), store, def.analyticsAllowed());
}

// ---- Presets, custom data, information queries, host requests ----

std::int32_t Plugin::presetCount(std::int32_t& count) {
    count = 0;
    return HostCallbackOk;
}

std::int32_t Plugin::presetQueryA(void*) {
    return HostCallbackOutOfRange;
}

std::int32_t Plugin::presetQueryB(void*) {
    return HostCallbackOutOfRange;
}

std::int32_t Plugin::customData(std::int32_t context, std::int32_t code, std::int32_t size,
                                const std::uint8_t* data) {
    if (code == kAcceptedCustomCode)
        return HostCallbackOk;
    if (code == kEditorTextCustomCode) {
        if (!m_editor)
            return HostCallbackNoEditor;
        // The bytes carry no terminator.
        m_editor->executeConsoleCommand(
            String(size > 0 ? std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size))
                            : std::string()));
        return HostCallbackOk;
    }
    if (m_transform->customData(context, code, size, data))
        return HostCallbackOk;
    if (context == 1 && m_editor && m_editor->handleCustomData(code, size, data))
        return HostCallbackOk;
    return HostCallbackOutOfRange;
}

std::int32_t Plugin::infoQuery(InfoQueryRecord& record) {
    switch (record.query) {
    case ElementCount:
        record.count = static_cast<std::int32_t>(dspSet().GetElements().size());
        return HostCallbackOk;
    case ElementAt: {
        const DSP::DSPSetBase::ElementMap& elements = dspSet().GetElements();
        const auto count = static_cast<std::int32_t>(elements.size());
        if (record.count != count || record.index < 0 || record.index >= count)
            return HostCallbackOutOfRange;
        const auto entry = std::next(elements.begin(), record.index);
        // Cut as the description record's texts are, on a character boundary.
        const String& key = entry->first;
        copyDescriptionText(record.elementName, kElementNameCapacity, key.c_str(), key.length());
        record.elementAddress = entry->second.get();
        return HostCallbackOk;
    }
    case SettleHook:
        m_transform->setSettleHook(record.settleHook, record.settleHookUserData, record.settleHookFlag != 0);
        return HostCallbackOk;
    case HotDrawMode:
    case HotDrawTextOnly:
    case DrawingNotification:
        // Drawing settings of the user interface's painting layer, which
        // this build does not have; accepted so the wrapper goes on.
        return HostCallbackOk;
    default:
        return HostCallbackOutOfRange;
    }
}

std::int32_t Plugin::requestHostFlag(bool userInterfaceContext, std::uint8_t value) {
    return sendHostFlag(userInterfaceContext ? 1 : 0, value);
}

std::int32_t Plugin::requestHost() {
    return sendHostRequest();
}
