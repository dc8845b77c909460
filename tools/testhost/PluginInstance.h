#pragma once

#include "plugincore/HostCallbackRecords.h"
#include "plugincore/PluginCoreCallback.h"

#include "TestHost.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace TestHost {

// The api version of every call in both directions.
constexpr std::int32_t kApi = 1079;

// A selector answered an error, or the plug-in could not do what was asked.
class CallFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws CallFailed "<what> failed: selector <n> answered <code>" unless the
// code is HostCallbackOk.
void expectOk(std::int32_t code, const std::string& what, std::uint32_t selector);

// One instance of the plug-in between selector 1 and selector 7, deleted on
// every path out.
//
// Threads: the host's one thread (context 0 and context 1 calls alike).
class PluginInstance {
public:
    // How the instance is made: the wrapper's callback and user data, and
    // the creation arguments of selector 1.
    struct Creation {
        WrapperCallbackFunction wrapperCallback = nullptr;
        void* userData = nullptr;
        PluginKey key{};
        float sampleRate = 0.0f;
        std::int32_t channelConfiguration = 0;
    };

    // Selector 1 with the instance text "testhost". Throws CallFailed when
    // it answers an error or makes no instance.
    PluginInstance(PluginCoreCallbackFunction callback, const Creation& creation);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    const void* address() const { return m_instance; }

    std::int32_t call(std::uint32_t selector, std::uint32_t context, void* args) const {
        const std::int32_t result = m_callback(kApi, selector, context, m_instance, args);
        TestHost::noteProgress();
        return result;
    }

    // Selector 7 now; answers its code.
    std::int32_t destroy();

private:
    PluginCoreCallbackFunction m_callback;
    PluginCore* m_instance = nullptr;
};

} // namespace TestHost
