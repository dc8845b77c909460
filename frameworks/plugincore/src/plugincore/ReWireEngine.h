#pragma once

#include "kvbase/util/DynamicLibrary.h"
#include "kvbase/util/String.h"
#include "plugincore/ReWireRecords.h"

#include <cstdint>
#include <memory>

class PluginDefinition;

namespace ReWire {

// The ReWire engine library as the device uses it: loaded from an absolute
// path only (never by a bare name the system would search for), with all
// nine device functions bound at load or none at all. Every call answers
// kEngineMissing without calling anything while the library is not loaded,
// so no call ever goes through an unbound function.
//
// The engine's own rules for its answers: 1 is success; the connection check
// answers kConnected or kNotConnected; the fit check answers 1 or
// kNotConnected when the panel is gone.
//
// Threads: load, open and close on the mixer's main thread while it does not
// drive audio; the link calls from the main or the audio thread, as the
// engine allows. The calls take no lock and never allocate.
class ReWireEngine {
public:
    using LinkHandle = void*;

    static constexpr std::int32_t kSuccess = 1;
    static constexpr std::int32_t kNotConnected = 110;
    static constexpr std::int32_t kConnected = 111;
    // The answer of every call while no engine is loaded.
    static constexpr std::int32_t kEngineMissing = 100;

    // The settings value with the engine library's absolute path, read from
    // the product's settings key; when it is absent or empty the engine is
    // kEngineFileName in the install folder.
    static constexpr const char* kEnginePathValue = "ReWireEnginePath";
    static constexpr const char* kEngineFileName = "ReWire.so";

    explicit ReWireEngine(const String& path);
    ~ReWireEngine();
    ReWireEngine(const ReWireEngine&) = delete;
    ReWireEngine& operator=(const ReWireEngine&) = delete;

    // The engine library the product's settings name: the value
    // kEnginePathValue, or else kEngineFileName in the folder of the value
    // "InstallPath" (default: the program-files folder, makerName,
    // productCode). A null String when the chosen path is not absolute.
    static String enginePath(const PluginDefinition& definition);
    // The product's settings key ("SOFTWARE/maker/product" unless the
    // definition overrides it).
    static String settingsKey(const PluginDefinition& definition);

    // Loads the library and binds the nine functions; false, with nothing
    // loaded, when the path is not absolute, the library cannot be loaded or
    // lacks one of them. True at once when already loaded.
    bool load();
    bool isLoaded() const noexcept { return m_functions != nullptr; }
    const String& path() const noexcept { return m_path; }

    std::int32_t open() noexcept;
    // When the engine answers success the library is released; otherwise it
    // stays loaded for the rest of the process, since the engine may still
    // run code of its own.
    std::int32_t close() noexcept;

    std::int32_t createLink(const String& signature, std::int32_t portCount, const PortDescription* ports,
                            LinkHandle& link) noexcept;
    std::int32_t destroyLink(LinkHandle link) noexcept;
    std::int32_t checkConnection(LinkHandle link) noexcept;
    std::int32_t doesMessageFit(LinkHandle link, std::int32_t port, std::int32_t size) noexcept;
    std::int32_t send(LinkHandle link, std::int32_t port, std::int32_t size, const void* message) noexcept;
    std::int32_t bytesAvailable(LinkHandle link, std::int32_t port, std::uint16_t& count) noexcept;
    // size: the buffer's size in, the message's size out.
    std::int32_t read(LinkHandle link, std::int32_t port, std::uint16_t& size, void* buffer) noexcept;

private:
    struct Functions;

    String m_path;
    std::unique_ptr<Util::DynamicLibrary> m_library;
    // Set only while every function is bound.
    std::unique_ptr<Functions> m_functions;
};

} // namespace ReWire
