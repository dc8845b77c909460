/*
 * Finds, loads and calls the engine library through function pointers looked up by name.
 * enginePath() works out where the library lies from the product's settings, load() binds the
 * whole function table or nothing, and the remaining methods forward to that table. m_functions is
 * the single sign of a loaded engine: before load() and after close() the forwarding methods
 * answer kEngineMissing without touching the library.
 */
#include "plugincore/ReWireEngine.h"

#include "kvbase/util/ConfigFile.h"
#include "kvbase/util/SpecialFolders.h"
#include "plugincore/PluginDefinition.h"

namespace ReWire {

namespace {

using OpenFunction = std::int32_t (*)(std::int32_t version);
using CloseFunction = std::int32_t (*)();
using CreateFunction = std::int32_t (*)(const char* signature, std::int32_t portCount,
                                        const PortDescription* ports, void** link);
using DestroyFunction = std::int32_t (*)(void* link);
using CheckConnectionFunction = std::int32_t (*)(void* link);
using DoesMessageFitFunction = std::int32_t (*)(void* link, std::int32_t port, std::int32_t size);
using SendFunction = std::int32_t (*)(void* link, std::int32_t port, std::int32_t size, const void* message);
using BytesAvailableFunction = std::int32_t (*)(void* link, std::int32_t port, std::uint16_t* count);
using ReadFunction = std::int32_t (*)(void* link, std::int32_t port, std::uint16_t* size, void* buffer);

// The cast is unchecked: F must match the library's real signature, since neither compiler nor
// loader would notice a difference. A missing symbol leaves function null and gives false.
template <typename F>
bool bind(const Util::DynamicLibrary& library, const char* name, F& function) {
    function = reinterpret_cast<F>(library.symbol(String(name)));
    return function != nullptr;
}

} // namespace

// An instance is stored in m_functions only once all nine pointers are bound, so the methods test
// that one pointer and never the single entries.
struct ReWireEngine::Functions {
    OpenFunction open = nullptr;
    CloseFunction close = nullptr;
    CreateFunction create = nullptr;
    DestroyFunction destroy = nullptr;
    CheckConnectionFunction checkConnection = nullptr;
    DoesMessageFitFunction doesMessageFit = nullptr;
    SendFunction send = nullptr;
    BytesAvailableFunction bytesAvailable = nullptr;
    ReadFunction read = nullptr;
};

ReWireEngine::ReWireEngine(const String& path)
    : m_path(path) {}

// Defined here because Functions is complete only in this file, and deleting it needs the full
// type. The library's own close function is not called; the owner calls close() first, as
// ReWireDevice does.
ReWireEngine::~ReWireEngine() = default;

String ReWireEngine::settingsKey(const PluginDefinition& definition) {
    // An override is used whole, without the prefix or the maker name. Otherwise maker "Maker" and
    // code "Code" give "SOFTWARE/Maker/Code".
    const String overridden = definition.settingsKeyOverride();
    if (!overridden.isEmpty())
        return overridden;
    // Concatenated rather than filled into "SOFTWARE/%1/%2": a maker name
    // with "%1" in it must not take the product code's place.
    String key("SOFTWARE/");
    key += definition.makerName();
    key += String("/");
    key += definition.productCode();
    return key;
}

// Tries three sources in turn: a full engine path from the settings, an install folder from the
// settings, and the default folder built from maker name and product code. The engine file name is
// appended only to the folders. The answer is empty when the result is not absolute, and load()
// then refuses it.
String ReWireEngine::enginePath(const PluginDefinition& definition) {
    const Util::ConfigFile settings(settingsKey(definition));
    String path = settings.getString(String(kEnginePathValue), String());
    if (path.isEmpty()) {
        String folder = settings.getString(String("InstallPath"), String());
        if (folder.isEmpty()) {
            folder = Util::programFilesFolder();
            if (!folder.endsWith(String("/")))
                folder += String("/");
            folder += definition.makerName();
            folder += String("/");
            folder += definition.productCode();
        }
        // Settings may hold the folder with or without its final slash: "/a/b" and "/a/b/" both
        // end up as "/a/b/" before the file name.
        if (!folder.endsWith(String("/")))
            folder += String("/");
        path = folder;
        path += String(kEngineFileName);
    }
    // A relative path would be looked up against the current folder or the
    // system's search path: a different library from run to run.
    if (!path.startsWith(String("/")))
        return String();
    return path;
}

// Calling it again on a loaded engine changes nothing and answers true. After a failure the
// members are as before, so it may be tried again.
bool ReWireEngine::load() {
    if (m_functions)
        return true;
    // Checked here as well as in enginePath(), because the constructor accepts any path.
    if (!m_path.startsWith(String("/")))
        return false;
    auto library = std::make_unique<Util::DynamicLibrary>(m_path);
    if (!library->load())
        return false;
    // Filled in a local object, so a library that lacks one of the functions never shows up as
    // loaded.
    auto functions = std::make_unique<Functions>();
    // Binding stops at the first name that is not found.
    const bool bound = bind(*library, "RWDOpenImp", functions->open) &&
                       bind(*library, "RWDCloseImp", functions->close) &&
                       bind(*library, "RWDComCreateImp", functions->create) &&
                       bind(*library, "RWDComDestroyImp", functions->destroy) &&
                       bind(*library, "RWDComCheckConnectionImp", functions->checkConnection) &&
                       bind(*library, "RWDComDoesMessageFitImp", functions->doesMessageFit) &&
                       bind(*library, "RWDComSendImp", functions->send) &&
                       bind(*library, "RWDComBytesAvailableImp", functions->bytesAvailable) &&
                       bind(*library, "RWDComReadImp", functions->read);
    if (!bound)
        return false; // the library is released with its object
    m_library = std::move(library);
    m_functions = std::move(functions);
    return true;
}

std::int32_t ReWireEngine::open() noexcept {
    if (!m_functions)
        return kEngineMissing;
    return m_functions->open(kInterfaceVersion);
}

// The object counts as unloaded afterwards whatever the library answers, so a second close() gives
// kEngineMissing and load() starts afresh.
std::int32_t ReWireEngine::close() noexcept {
    if (!m_functions)
        return kEngineMissing;
    const std::int32_t answer = m_functions->close();
    // The pointers go before the library they point into, so none is left that leads to unloaded
    // code.
    m_functions.reset();
    if (answer != kSuccess)
        m_library->setKeepLoaded(true);
    m_library.reset();
    return answer;
}

// link is overwritten even when the library reports failure, so the answer decides whether it may
// be used. It is left alone only when no engine is loaded.
std::int32_t ReWireEngine::createLink(const String& signature, std::int32_t portCount,
                                      const PortDescription* ports, LinkHandle& link) noexcept {
    if (!m_functions)
        return kEngineMissing;
    // Starts as null, so the caller gets a null link if the library writes none.
    void* created = nullptr;
    const std::int32_t answer = m_functions->create(signature.c_str(), portCount, ports, &created);
    link = created;
    return answer;
}

std::int32_t ReWireEngine::destroyLink(LinkHandle link) noexcept {
    if (!m_functions)
        return kEngineMissing;
    return m_functions->destroy(link);
}

std::int32_t ReWireEngine::checkConnection(LinkHandle link) noexcept {
    if (!m_functions)
        return kEngineMissing;
    return m_functions->checkConnection(link);
}

std::int32_t ReWireEngine::doesMessageFit(LinkHandle link, std::int32_t port, std::int32_t size) noexcept {
    if (!m_functions)
        return kEngineMissing;
    return m_functions->doesMessageFit(link, port, size);
}

std::int32_t ReWireEngine::send(LinkHandle link, std::int32_t port, std::int32_t size,
                                const void* message) noexcept {
    if (!m_functions)
        return kEngineMissing;
    return m_functions->send(link, port, size, message);
}

std::int32_t ReWireEngine::bytesAvailable(LinkHandle link, std::int32_t port, std::uint16_t& count) noexcept {
    if (!m_functions)
        return kEngineMissing;
    return m_functions->bytesAvailable(link, port, &count);
}

// size is the buffer's capacity on entry, and the library may change it through the pointer;
// ReWireDevice takes the value left there as the message's length.
std::int32_t ReWireEngine::read(LinkHandle link, std::int32_t port, std::uint16_t& size,
                                void* buffer) noexcept {
    if (!m_functions)
        return kEngineMissing;
    return m_functions->read(link, port, &size, buffer);
}

} // namespace ReWire
