// The user-interface side of the instance, around its editor: the idle work
// of the plug-in timer and the editor's reopening after a re-setup, the
// settings-derived services (language, help file, data folder, version
// text), the analytics manager it starts with, and the small selectors that
// answer for the editor or the wrapper: presets, custom data, element
// information and host requests. The editor's own selectors are in
// Plugin.cpp.

#include "plugincore/Plugin.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Cursor.h"
#include "Canvas/UI/HotDraw.h"
#include "Canvas/UI/Native/dialogs/MessageBoxes.h"
#include "Canvas/UI/Native/drawing/MemoryDrawContext.h"
#include "Canvas/UI/Native/text/TextDrawDiagnostics.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "Canvas/UI/PlatformSupport.h"
#include "analytics/AnalyticsManager.h"
#include "analytics/AnalyticsSetup.h"
#include "dsp/element/ChannelConfig.h"
#include "dsp/element/Element.h"
#include "dsp/set/DSPSetBase.h"
#include "kvbase/context/ContextBase.h"
#include "kvbase/util/ConfigFile.h"
#include "kvbase/util/Path.h"
#include "kvbase/util/SpecialFolders.h"
#include "kvbase/util/SystemInfo.h"
#include "kvbase/util/Translator.h"
#include "params/StringParam.h"
#include "platform/PrivateFolders.h"
#include "platform/RunLoop.h"
#include "plugincore/FileChangeChecker.h"
#include "plugincore/HostDetection.h"
#include "plugincore/PluginDefinition.h"
#include "plugincore/PluginDescription.h"
#include "plugincore/PluginFormat.h"
#include "plugincore/PluginUICodeToken.h"
#include "plugincore/TransformBase.h"
#include "plugincore/WrapperMessages.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Selector 37's queries.
enum InfoQuery : std::int32_t {
    // These numbers arrive in the record's query field and choose the case in infoQuery, so
    // changing one changes what existing callers get.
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

constexpr std::uint32_t kReinstantiatePollMs = 100;
// A list longer than this is no developer's list of files.
constexpr std::uintmax_t kMaxReinstantiateListBytes = 1 << 20;

// What the first opening's analytics hits ask of the instance.
class OpeningHost final : public Analytics::EditorOpeningHost {
public:
    // The definition is held by reference and must outlive this object.
    OpeningHost(const PluginDefinition& definition, std::int32_t channelConfiguration,
                std::int32_t channelCount)
        : m_definition(definition)
        , m_channelConfiguration(channelConfiguration)
        , m_channelCount(channelCount) {}

    String shortName() const override { return m_definition.productCode(); }
    // When detection knows no name for the host, the name of the running process's file stands in,
    // so that an unknown host is still told apart.
    String hostName() const override {
        const checked_value<String> known = HostDetection::hostDisplayName();
        return known.valid ? known.value : Util::processFileName();
    }
    // A version that is unknown or null becomes an empty string, so the caller gets no null
    // String.
    String hostVersion() const override {
        const checked_value<String> version = HostDetection::hostVersionText();
        return version.valid && !version.value.isNull() ? version.value : String("");
    }
    String channelConfigName() const override {
        return DSP::channelConfigName(static_cast<std::uint32_t>(m_channelConfiguration));
    }
    unsigned int channelCount() const override { return static_cast<unsigned int>(m_channelCount); }

private:
    const PluginDefinition& m_definition;
    std::int32_t m_channelConfiguration;
    std::int32_t m_channelCount;
};

// The wrapper's text-draw notification, and the text-only flasher of the
// hot-draw switches.
class WrapperTextDiagnostics final : public UI::TextDrawDiagnostics {
public:
    WrapperTextDiagnostics(InfoQueryRecord::DrawingNotification notification, void* userData)
        : m_notification(notification)
        , m_userData(userData) {}

    void textDrawn(std::size_t) override {
        if (m_notification)
            m_notification(m_userData);
    }
    // The text flash switch comes first; with it off, the mode does not matter. Mode 1 follows
    // Caps Lock, mode 2 the mouse position, mode 3 flashes constantly, and other modes do not
    // flash.
    bool flashTextBounds() override {
        if (!UI::hotDrawTextFlashOn())
            return false;
        switch (UI::hotDrawMode) {
        case 1:
            return UI::Native::PlatformSupport::current().isCapsLockOn();
        case 2: {
            const UI::Point screen = UI::Cursor::screenPosition();
            // Only the upper limits are tested, so (19, 19) flashes and (20, 5) does not, while
            // negative coordinates, as on a screen left of the main one, flash too.
            return screen.x < 20 && screen.y < 20;
        }
        case 3:
            return true;
        default:
            return false;
        }
    }

private:
    InfoQueryRecord::DrawingNotification m_notification;
    void* m_userData;
};

} // namespace

// ---- The plug-in timer ----

void Plugin::timerTick() {
    // An inactive instance leaves its flags untouched, so a reopening, parameter change or latency
    // change requested meanwhile is handled by the first tick after it is active again.
    if (!m_active)
        return;
    if (m_reopenRequested) {
        // Cleared before the work, so that a request made while the editor reopens survives for
        // the next tick.
        m_reopenRequested = false;
        reopenEditor();
    }

    // Reading and clearing are one step. Several changes between two ticks cost one update, and a
    // change that arrives after the exchange is picked up by the next tick.
    if (m_hostParameterChanged.exchange(false)) {
        dspSet().UpdateControllers();
        historyChanged();
    }

    dspSet().Idle();
    m_transform->onIdle();
    m_context->idle();

    std::int32_t pending = 1;
    // Only a value of exactly 1 is taken and set to 0, in one step, so a request set again during
    // the update below is not lost but waits for the next tick.
    if (m_latencyPending[1].compare_exchange_strong(pending, 0)) {
        dspSet().UpdateControllers();
        updateLatency(1, true);
    }
}

// Closes the editor and opens it again at the same place in the same parent window, putting back
// any state kept in m_pendingRestore in between. Without an editor it does nothing, and the
// pending state stays where it is.
void Plugin::reopenEditor() {
    if (!m_editor)
        return;
    // The parent, the placement and the lost flag are all read before closeEditor, after which the
    // old editor can no longer be asked.
    void* parent = m_editorParentWindow;
    const PluginEditor::Placement placement = m_editor->placement();
    // An editor whose windows went with the display's server is only
    // closed: its parent was a window of that server.
    const bool lost = m_editor->windowSystemLost();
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
    // The settings and the pending state are put back even when the window system was lost; only
    // the opening is left out.
    if (!lost)
        openEditor(parent, placement.x, placement.y, 0, placement.hostWindowState,
                   placement.takeKeyboardFocus, placement.frameObject, false);
}

// ---- Settings and folders ----

String Plugin::languageCode() {
    const String code = m_settings->getString(String("Lang"), String("en"));
    // An index of kNoLanguage or above means an unknown code. Only the answer falls back to
    // English; the stored setting is left as it is.
    if (Language::indexFromCode(code) >= kNoLanguage)
        return String("en");
    return code;
}

// A full path from the definition wins. Otherwise the definition's file name is joined to the
// install folder, with %LANGUAGE replaced by the language code: Guide_%LANGUAGE.pdf becomes
// Guide_en.pdf for English. An empty answer means that there is no help file.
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
    // The InstallPath setting decides; without it the folder is the program files folder, then the
    // maker's name, then the product code.
    String folder = m_settings->getString(
        String("InstallPath"),
        String("%1/%2/%3").arg(programFiles).arg(def.makerName()).arg(def.productCode()));
    // Either kind of slash counts as an ending, so a stored path that ends in a backslash does not
    // get a second separator.
    if (!folder.endsWith(String("/")) && !folder.endsWith(String("\\")))
        folder += String("/");
    return folder + file;
}

// A null String means that there is no usable folder, and callers must check for it: createCanvas
// then leaves the cache folder unset.
String Plugin::dataFolder() {
    const PluginDefinition& def = definition();
    const String base = Util::appDataFolder();
    // Without a home there is no per-user data folder, rather than one
    // relative to wherever the host happens to run.
    if (base.isNull())
        return String();
    // Kept apart from the base because the check below takes the two parts separately.
    const String own = String("%1/%2").arg(def.makerName()).arg(def.productCode());
    const String folder = Util::Path::asDirectory(base + own);
    // The user's alone, as the settings folder is: its files name the user's
    // files and are read back as the plug-in's own. Without a folder that
    // can be so, the string cache and the undo history stay in memory.
    static constexpr Platform::PrivateFolderRole kData{
        "Data folder", "the string cache and the undo history are neither read from it nor saved to it"};
    if (folder.isNull() ||
        !Platform::usablePrivateFolder(Util::Path::toNative(base).toStdString(),
                                       Util::Path::toNative(own).toStdString(), true, kData))
        return String();
    return folder;
}

// Version text 1.2 and build 34 give v1.2.34.WIN64. followed by the format's name. With twoLines a
// line break takes the place of the dot before WIN64.
String Plugin::versionText(bool twoLines) {
    const PluginDefinition& def = definition();
    String text = String("v%1.%2").arg(def.versionText()).arg(def.buildNumber());
    text += String(twoLines ? "\n" : ".");
    text += String("WIN64.");
    text += formatName(format());
    return text;
}

// The pointer travels as a plain integer and is used only when the message is handled, so whatever
// it points to must still exist then.
void Plugin::postCustomMessage(std::int32_t code, void* pointer) {
    // The message goes to the editor's own host window, through the run
    // loop; there is none without an open editor, and then nothing is posted.
    // From another thread it is posted from the editor's own, which alone
    // finds the window.
    if (!m_editor || !m_editorParentWindow)
        return;
    if (!userInterfaceLoop()->isLoopThread()) {
        postEditorWork(EditorWork::CustomMessage, static_cast<std::uintptr_t>(code),
                       reinterpret_cast<std::intptr_t>(pointer));
        return;
    }
    auto* host = UI::Native::NativeHostWindow::fromNativeWindow(
        reinterpret_cast<UI::Native::WindowHandle>(m_editorParentWindow));
    if (host)
        host->postMessage(WrapperMessages::customMessage(), static_cast<std::uintptr_t>(code),
                          reinterpret_cast<std::intptr_t>(pointer));
}

// Answers false when the file is missing, after telling the user so. The message needs the
// editor's parent window; without one the failure shows only in the return value.
bool Plugin::openHelp(checked_value<std::int32_t> topic, std::uint32_t topicCount,
                      const Util::HelpTopic* topics) {
    const String path = helpFilePath();
    if (!path.isEmpty() && Util::Path::exists(path))
        return Util::openHelpDocument(path, topic, topicCount, topics);
    if (m_editorParentWindow) {
        UI::Native::showMessageBox(
            reinterpret_cast<UI::Native::WindowHandle>(m_editorParentWindow), String("Help Not Found"),
            String("The help file (%1) was not found. Please reinstall %2 in order to access its help file.")
                .args({Util::Path::fileName(path), definition().productName()}),
            false, UI::Native::MessageIcon::Warning);
    }
    return false;
}

// ---- The canvas and the developer's re-creation trigger ----

void Plugin::createCanvas() {
    const PluginDefinition& def = definition();
    const String folder = dataFolder();
    UI::StringCacheSettings cache;
    cache.use = true;
    if (!folder.isNull())
        cache.folder = checked_value<String>(folder);
    m_canvas = std::make_shared<UI::Canvas>(def.productCode(), def.versionNumber(), 0, String(),
                                            String("UI/Layout"), cache);
    m_canvas->setUICodeToken(m_uiCodeToken);
    m_canvas->resourceOverridePathParam().valueChanged->connect(
        [this](const String&) { watchReinstantiateList(); }, trackableInternals());
    // The connection above reacts only to later changes of the override path; this call covers the
    // value the path already has.
    watchReinstantiateList();
    // The hits are sent only if createAnalytics has already made the manager, so it has to run
    // before the canvas is created.
    if (m_analytics) {
        const OpeningHost host(def, m_channelConfiguration, m_channelCount);
        Analytics::postEditorOpeningHits(*m_analytics, *m_settings, host);
    }
    m_context->editorCreated();
}

// An empty optional means that there is no readable list; an empty vector means that the list
// exists but names no files. watchReinstantiateList makes a checker in the second case and none in
// the first.
std::optional<std::vector<String>> Plugin::readReinstantiateList(const String& folder) {
    if (folder.isEmpty())
        return std::nullopt;
    // Joined as text: a line never replaces the folder.
    const String base = folder.endsWith(String("/")) ? folder : folder + "/";
    const std::string listPath = (base + "reinstantiate.txt").toStdString();
    std::error_code error;
    // The overload with an error code does not throw, so a missing file, the usual case, simply
    // ends here. A list of exactly 1048576 bytes is still accepted.
    const std::uintmax_t size = std::filesystem::file_size(listPath, error);
    if (error || size > kMaxReinstantiateListBytes)
        return std::nullopt;
    std::ifstream file(listPath, std::ios::binary);
    if (!file)
        return std::nullopt;
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return std::nullopt;
    std::vector<String> paths;
    std::size_t start = 0;
    // Any run of line break characters separates two paths, so blank lines add nothing. For
    // "a\r\n\r\nb" the first path ends at 1, the next search starts there and finds b at 5. Spaces
    // are kept as part of a path.
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        // False only when the text begins with a line break; later rounds start on a character of
        // a path.
        if (end > start)
            paths.push_back(base + String(text.substr(start, end - start)));
        start = text.find_first_not_of("\r\n", end);
        if (start == std::string::npos)
            break;
    }
    return paths;
}

void Plugin::watchReinstantiateList() {
    // The old checker goes first, so that a path without a list also ends the watching of the
    // previous files.
    m_fileChangeChecker.reset();
    if (!m_canvas)
        return;
    const String folder = m_canvas->resourceOverridePathParam().getValue();
    std::optional<std::vector<String>> paths = readReinstantiateList(folder);
    if (!paths)
        return;
    m_fileChangeChecker = std::make_unique<UI::FileChangeChecker>(kReinstantiatePollMs, std::move(*paths));
    // Which file changed does not matter; a change to any of the listed files sends the same
    // request.
    m_fileChangeChecker->changed().connect(
        [this](const String&) { sendCustomMessage(1, PluginCore::kReinstantiateCode, 0, 0); },
        trackableInternals());
}

// ---- Analytics ----

void Plugin::createAnalytics() {
    const PluginDefinition& def = definition();
    const checked_value<String> key = def.analyticsSettingsKey();
    std::unique_ptr<Util::ConfigFile> analyticsStore;
    // A settings key in the definition gives analytics a store of its own; without one it shares
    // the plug-in's settings.
    if (key.valid && !key.value.isEmpty())
        analyticsStore = std::make_unique<Util::ConfigFile>(key.value);
    Util::ConfigFile& store = analyticsStore ? *analyticsStore : *m_settings;
    m_analytics = Analytics::createAnalyticsManager(
        def.productCode(), String("%1.%2").arg(def.versionText()).arg(def.buildNumber()),
        def.analyticsTrackingId(), store, def.analyticsAllowed());
}

// ---- Presets, custom data, information queries, host requests ----

std::int32_t Plugin::presetCount(std::int32_t& count) {
    // No presets are offered. The call still succeeds, so the caller can rely on the count.
    count = 0;
    return HostCallbackOk;
}

// With a preset count of zero the argument is not even looked at.
std::int32_t Plugin::presetQueryA(void*) {
    return HostCallbackOutOfRange;
}

std::int32_t Plugin::presetQueryB(void*) {
    return HostCallbackOutOfRange;
}

// Codes are offered in a fixed order: the two special codes first, then the transform, then the
// editor. The first taker ends the search, and a code nobody takes is out of range.
std::int32_t Plugin::customData(std::int32_t context, std::int32_t code, std::int32_t size,
                                const std::uint8_t* data) {
    if (code == CustomDataRecord::kAcceptedCode)
        return HostCallbackOk;
    // Handled here whatever comes of it: without an open editor the caller is told so, and the
    // transform does not see the code.
    if (code == CustomDataRecord::kEditorTextCode) {
        PluginEditor* const open = editor();
        if (!open)
            return HostCallbackNoEditor;
        // The bytes carry no terminator.
        open->executeConsoleCommand(String(size > 0 && data ? std::string(reinterpret_cast<const char*>(data),
                                                                          static_cast<std::size_t>(size))
                                                            : std::string()));
        return HostCallbackOk;
    }
    if (m_transform->customData(context, code, size, data))
        return HostCallbackOk;
    // The editor is asked only in context 1 and only about codes the transform has turned down.
    if (context == 1 && editor() && editor()->handleCustomData(code, size, data))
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
        // Here count is an input: the caller passes back the number it got from ElementCount, and
        // a number that no longer fits is refused. With 5 elements, count 5 and index 4 pass,
        // while index 5 or count 4 do not.
        if (record.count != count || record.index < 0 || record.index >= count)
            return HostCallbackOutOfRange;
        // The index follows the map's iteration order, and the range check above keeps the step
        // short of the end.
        const auto entry = std::next(elements.begin(), record.index);
        // Cut as the description record's texts are, on a character boundary.
        const String& key = entry->first;
        copyDescriptionText(record.elementName, kElementNameCapacity, key.c_str(), key.length());
        // A bare address; the element still belongs to the DSP set, so the caller must not free
        // it.
        record.elementAddress = entry->second.get();
        return HostCallbackOk;
    }
    case SettleHook:
        m_transform->setSettleHook(record.settleHook, record.settleHookUserData, record.settleHookFlag != 0);
        return HostCallbackOk;
    case HotDrawMode:
        // Not a member of the plug-in, so the mode is not confined to this instance.
        // WrapperTextDiagnostics reads it when asked whether to flash.
        UI::hotDrawMode = static_cast<std::uint32_t>(record.hotDrawMode);
        return HostCallbackOk;
    case HotDrawTextOnly:
        UI::hotDrawTextOnly = record.hotDrawTextOnly != 0;
        return HostCallbackOk;
    case DrawingNotification:
        // A null notification is allowed: textDrawn skips it, and the object still answers for the
        // flashing of text.
        UI::MemoryDrawContext::setTextDrawDiagnostics(std::make_shared<WrapperTextDiagnostics>(
            record.drawingNotification, record.drawingNotificationUserData));
        return HostCallbackOk;
    default:
        return HostCallbackOutOfRange;
    }
}

std::int32_t Plugin::requestHostFlag(bool userInterfaceContext, std::uint8_t value) {
    // The host flag is sent with context 1 for the user interface and 0 otherwise.
    return sendHostFlag(userInterfaceContext ? 1 : 0, value);
}

std::int32_t Plugin::requestHost() {
    return sendHostRequest();
}
