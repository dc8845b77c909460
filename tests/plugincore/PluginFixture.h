#pragma once

#include "FakeProduct.h"
#include "support/TempSettingsHome.h"

#include "dsp/dispatcher/ElementDispatcher.h"
#include "dsp/set/DSPSetImpl.h"
#include "kvbase/context/ContextBase.h"
#include "kvbase/util/ConfigFile.h"
#include "kvbase/util/CriticalSection.h"
#include "kvbase/util/Time.h"
#include "platform/PerformanceCounter.h"
#include "plugincore/HostCallbackRecords.h"
#include "plugincore/ParamSetImpl.h"
#include "plugincore/Plugin.h"
#include "plugincore/PluginCoreCallback.h"
#include "plugincore/PluginEditor.h"
#include "plugincore/PluginUICodeToken.h"
#include "plugincore/TransformBase.h"
#include "plugincore/TransportInfo.h"
#include "plugincore/WrapperCallbackRecords.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// A product for the instance's tests: a definition, a context, a transform
// and a DSP set of recording elements, made by a factory that the fixture
// installs for kTestFormat. Every hook the instance reaches (factory calls,
// context and transform hooks, element construction and destruction) appends
// to one event log, so tests can check the order of creation and teardown.
// Whatever runs on the processing thread records into storage fixed ahead,
// so a steady block allocates nothing.
namespace PluginTest {

constexpr std::int32_t kTestFormat = 7001;
constexpr std::int32_t kStereo = 1;
constexpr std::int32_t kMono = 0;

// What the product does; reset by the fixture for every test.
struct ProductConfig {
    std::int32_t timerPeriod = 100;
    bool secondElement = false;
    // Elements whose latency is left out of the sum.
    String latencyExcluded = String("");
    // The transform's processSet also runs each element's real-time entry.
    bool runElements = false;
    bool failTransform = false;
    // The set's Prepare throws after it has replaced its elements.
    bool failAfterPrepare = false;
    // New elements cannot be built: their constructor throws.
    bool failElementConstruction = false;
    bool throwInProcess = false;
    // setupSet logs which of the instance's locks the calling thread holds.
    bool probeLocks = false;
    // Scratch blocks of 4 KiB the element takes from the host's pool
    // allocator in every block it processes.
    int poolBlocksPerBlock = 0;
    // The factory makes a RecordingEditor when the host opens the editor.
    bool makeEditor = false;
    // The editor whose windows went with the window system's connection.
    const PluginEditor* lostEditor = nullptr;
    // What the recording editor answers.
    void* editorHostWindow = nullptr;
    bool editorTakesEvents = false;
    // Its window could not be made (finishOpening answers false).
    bool editorWindowRefused = false;
};

inline ProductConfig& config() {
    static ProductConfig instance;
    return instance;
}

inline std::vector<std::string>& events() {
    static std::vector<std::string> log;
    return log;
}

inline void logEvent(const std::string& event) {
    events().push_back(event);
}

class TestDefinition : public FakeDefinition {
public:
    explicit TestDefinition(std::uint32_t format)
        : FakeDefinition(format) {}
    std::int32_t timerPeriod() const override { return config().timerPeriod; }
    std::int32_t stateVersion() const override { return 1; }
};

// The element every test set holds: a float "Gain" saved with the state, a
// float "Setting" saved in the settings store, a settable latency, counters of
// its drains (Idle runs after each) and its construction serial.
class RecordingElement : public DSP::ElementDispatcher {
public:
    RecordingElement(DSP::ElementHost* host, float rate, unsigned channelConfig,
                     const char* name = "Recorder")
        : DSP::ElementDispatcher(host, String(name), rate, channelConfig, 0, 0, 1)
        , serial(++made)
        , constructedWhileConstructing(host && host->IsConstructing()) {
        if (config().failElementConstruction)
            throw std::runtime_error("the element cannot be built");
        RegisterFloatParam(0, "Gain", {0.0f, 4.0f}, 1.0f, &gain);
        RegisterFloatParam(1, "Setting", {0.0f, 100.0f}, 5.0f, &setting);
        DSP::ParamInfo info;
        info.serializationType = 1;
        SetParamInfo(1, info);
        FinishParamRegistration();
        logEvent("element made " + GetName().toStdString());
    }
    ~RecordingElement() override {
        DSP::ElementHost* host = GetElementHost();
        logEvent(std::string("element destroyed ") + GetName().toStdString() +
                 (host && host->IsBusy() ? " busy" : ""));
    }

    bool CanReconfigure(float, unsigned) override { return false; }

    float gain = 0.0f;
    float setting = 0.0f;
    const int serial;
    const bool constructedWhileConstructing;
    std::atomic<unsigned> latency{0};
    std::atomic<int> drains{0};
    // Blocks that reached the element's own processing.
    std::atomic<int> blocks{0};
    // The drain count when the first audio block arrived.
    std::atomic<int> drainsAtFirstBlock{-1};
    // Scratch requests the pool answered with null.
    std::atomic<int> refusedScratch{0};

    static inline std::atomic<int> made{0};

protected:
    void ProcessBlock(unsigned, float**) override {
        if (blocks.fetch_add(1) == 0)
            drainsAtFirstBlock.store(drains.load());
        for (int i = 0; i < config().poolBlocksPerBlock; ++i) {
            if (!GetElementHost()->GetPoolAllocator().allocate(4096))
                refusedScratch.fetch_add(1);
        }
    }
    void Idle() override { drains.fetch_add(1); }
    unsigned DoGetLatency(unsigned) override { return latency.load(); }
};

class TestSet : public DSP::DSPSetImpl {
public:
    explicit TestSet(DSP::ElementHost* host)
        : DSP::DSPSetImpl(host) {}

    void Prepare(float sampleRate, unsigned channelConfig) override {
        CreateElement(String("Recorder"), recorder, sampleRate, channelConfig);
        if (config().secondElement)
            CreateElement(String("Second"), second, sampleRate, channelConfig);
        if (config().failAfterPrepare)
            throw std::runtime_error("cannot connect");
    }

    std::shared_ptr<RecordingElement> recorder;
    std::shared_ptr<RecordingElement> second;
};

// One sub-block as the transform saw it.
struct SubBlock {
    std::uint32_t frames = 0;
    float* first = nullptr;
    checked_value<std::int64_t> position;
    checked_value<double> tempo;
    std::int32_t busCount = 0;
    std::array<std::int32_t, 4> busChannels{};
    std::array<float*, 4> busFirst{};
    std::array<float*, 4> busSecond{};
};

class TestTransform : public DSP::TransformBase {
public:
    static constexpr int kMaxSubBlocks = 64;

    explicit TestTransform(Plugin& plugin)
        : DSP::TransformBase(&plugin)
        , m_plugin(plugin)
        , m_set(&plugin) {
        logEvent("transform made");
        setup(plugin.sampleRate(), plugin.channelConfiguration());
    }
    ~TestTransform() override { logEvent("transform destroyed"); }

    void initialise() override { logEvent("initialise"); }
    DSP::DSPSetBase& dspSet(std::int32_t) override { return m_set; }
    DSP::ParamSetBase& paramSet(std::int32_t) override { return m_params; }
    bool countsLatency(std::int32_t context, const String& name) override {
        if (m_plugin.IsConstructing())
            logEvent("countsLatency " + std::to_string(context));
        return name != config().latencyExcluded;
    }
    void setupSet(float sampleRate, std::int32_t channelConfiguration) override {
        logEvent("setupSet " + std::to_string(static_cast<int>(sampleRate)) + " " +
                 std::to_string(channelConfiguration));
        if (config().probeLocks)
            logEvent("locks held " + locksHeldHere());
        m_set.Prepare(sampleRate, static_cast<unsigned>(channelConfiguration));
    }
    void onActivate() override { logEvent("onActivate"); }
    void onDeactivate() override { logEvent("onDeactivate"); }
    void beforeReconfigure() override { logEvent("beforeReconfigure"); }
    void afterReconfigure() override { logEvent("afterReconfigure"); }
    void onSettle() override {
        settleBusy = m_plugin.IsBusy();
        settleOffThread = m_plugin.IsOffProcessingThread();
        settles.fetch_add(1);
        DSP::TransformBase::onSettle();
    }
    void onProcessingContextMode(bool flag) override { processingModes.push_back(flag); }
    void onUserInterfaceContextMode(bool flag) override { interfaceModes.push_back(flag); }
    bool command(std::int32_t value, std::uintptr_t) override {
        logEvent("command " + std::to_string(value));
        return value == 1;
    }
    void afterStateChange() override { logEvent("afterStateChange"); }

    void processSet(std::uint32_t frames, float** buffers) override {
        if (config().throwInProcess)
            throw std::runtime_error("processing failed");
        const int at = subBlockCount.fetch_add(1);
        if (at < kMaxSubBlocks) {
            SubBlock& block = subBlocks[static_cast<std::size_t>(at)];
            block.frames = frames;
            block.first = buffers ? buffers[0] : nullptr;
            block.position = m_plugin.GetSamplePosition();
            block.tempo = m_plugin.GetTempo();
            block.busCount = m_plugin.auxiliaryBusCount();
            for (std::int32_t bus = 0; bus < 4; ++bus) {
                block.busChannels[bus] = m_plugin.auxiliaryBusChannelCount(bus);
                float* const* table = m_plugin.auxiliaryBus(bus);
                block.busFirst[bus] = table ? table[0] : nullptr;
                block.busSecond[bus] = table ? table[1] : nullptr;
            }
        }
        if (config().runElements) {
            for (const auto& entry : m_set.GetElements())
                entry.second->Process(frames, buffers);
        }
    }

    TestSet& set() { return m_set; }

    // "P" when this thread holds the processing lock, "U" the user-interface
    // lock: another thread tries each.
    std::string locksHeldHere() {
        std::string held;
        std::thread other([&] {
            Atomic::CriticalSection& processing = m_plugin.threadController().get(0);
            Atomic::CriticalSection& userInterface = m_plugin.threadController().get(1);
            if (processing.tryLock())
                processing.unlock();
            else
                held += "P";
            if (userInterface.tryLock())
                userInterface.unlock();
            else
                held += "U";
        });
        other.join();
        return held;
    }

    std::array<SubBlock, kMaxSubBlocks> subBlocks{};
    std::atomic<int> subBlockCount{0};
    std::atomic<int> settles{0};
    bool settleBusy = false;
    bool settleOffThread = true;
    std::vector<bool> processingModes;
    std::vector<bool> interfaceModes;

private:
    Plugin& m_plugin;
    TestSet m_set;
    DSP::ParamSetImpl m_params;
};

class TestContext : public Context::ContextBase {
public:
    explicit TestContext(std::shared_ptr<void> owner)
        : Context::ContextBase(std::move(owner)) {}
    // Tells whether the timer was gone and the element settings were saved
    // by the time the context went.
    ~TestContext() override {
        Plugin* const* plugin = boost::any_cast<Plugin*>(&extension());
        const bool timerGone = plugin && *plugin && !(*plugin)->timer();
        Util::ConfigFile store(String("SOFTWARE/Fake Maker/FakeCode"));
        const float saved = store.getFloat(String("Params.Recorder.Float.Setting"), -1.0f);
        logEvent("context destroyed" + std::string(timerGone ? " timer gone" : "") + " setting " +
                 std::to_string(static_cast<int>(saved)));
    }
    void onAttach(Plugin*) override { logEvent("context attached"); }
    void beforeSetup() override { logEvent("context beforeSetup"); }
    void afterSetup() override { logEvent("context afterSetup"); }
};

// An editor that logs every call the instance makes on it ("editor ...")
// and answers from the product configuration.
class RecordingEditor : public PluginEditor {
public:
    // A frame object handed in is the one an earlier editor kept; without
    // one the editor makes its own, as a window makes its native window.
    RecordingEditor(void* parent, std::int32_t x, std::int32_t y, std::shared_ptr<UI::Frame> frameObject) {
        logEvent("editor made at " + std::to_string(x) + "," + std::to_string(y) +
                 (parent ? " in parent" : "") + (frameObject ? " with frame object" : ""));
        m_placement.x = x;
        m_placement.y = y;
        m_placement.frameObject = frameObject ? std::move(frameObject) : newFrameObject();
    }
    ~RecordingEditor() override { logEvent("editor closed"); }

    bool finishOpening() override {
        logEvent("editor finishOpening");
        return !config().editorWindowRefused;
    }
    void setKeyForwardDepth(std::int32_t depth) override {
        m_placement.hostWindowState = depth;
        logEvent("editor setKeyForwardDepth " + std::to_string(depth));
    }
    void setTakeKeyboardFocus(bool take) override {
        m_placement.takeKeyboardFocus = take;
        logEvent(std::string("editor setTakeKeyboardFocus ") + (take ? "true" : "false"));
    }
    void* hostWindowHandle() const override { return config().editorHostWindow; }
    void editorOpened() override { logEvent("editor editorOpened"); }
    bool windowSystemLost() const override { return config().lostEditor == this; }
    Placement placement() const override { return m_placement; }

    bool editorQuery() override { return logEvent("editor editorQuery"), config().editorTakesEvents; }
    bool handleHostMessage(std::int32_t message) override {
        logEvent("editor handleHostMessage " + std::to_string(message));
        return config().editorTakesEvents;
    }
    void setFramePosition(std::int32_t x, std::int32_t y) override {
        m_placement.x = x;
        m_placement.y = y;
        logEvent("editor setFramePosition " + std::to_string(x) + "," + std::to_string(y));
    }
    void resizeFromHost(std::int32_t width, std::int32_t height) override {
        logEvent("editor resizeFromHost " + std::to_string(width) + "x" + std::to_string(height));
    }
    bool handleKeyEvent(const KeyEventRecord& event) override {
        logEvent("editor handleKeyEvent " + std::to_string(event.key));
        return config().editorTakesEvents;
    }
    bool handleMouseEvent(const MouseEventRecord& event) override {
        logEvent("editor handleMouseEvent " + std::to_string(event.x) + "," + std::to_string(event.y));
        return config().editorTakesEvents;
    }
    void executeConsoleCommand(const String& line) override {
        logEvent("editor executeConsoleCommand " + line.toStdString());
    }
    bool handleCustomData(std::int32_t code, std::int32_t size, const std::uint8_t*) override {
        logEvent("editor handleCustomData " + std::to_string(code) + " " + std::to_string(size));
        return config().editorTakesEvents;
    }
    void stateWillRestore() override { logEvent("editor stateWillRestore"); }
    void stateRestored() override { logEvent("editor stateRestored"); }
    void parameterAutomated(DSP::Element*, const String& parameterName) override {
        logEvent("editor parameterAutomated " + parameterName.toStdString());
    }
    void modeSwitchDirect(bool flag, bool flagBClear) override {
        logEvent(std::string("editor modeSwitchDirect ") + (flag ? "true " : "false ") +
                 (flagBClear ? "true" : "false"));
    }

private:
    // Stands for a native window; nothing ever looks into it.
    static std::shared_ptr<UI::Frame> newFrameObject() {
        auto window = std::make_shared<int>(0);
        return std::shared_ptr<UI::Frame>(window, reinterpret_cast<UI::Frame*>(window.get()));
    }

    Placement m_placement;
};

class TestFactory : public PluginFactory {
public:
    explicit TestFactory(std::uint32_t format)
        : m_definition(format) {}

    const PluginDefinition& definition() const override { return m_definition; }
    std::unique_ptr<DSP::TransformBase> createTransform(Plugin& plugin) override {
        logEvent("createTransform");
        if (config().failTransform)
            throw std::runtime_error("no transform");
        return std::make_unique<TestTransform>(plugin);
    }
    std::unique_ptr<Context::ContextBase> createContext(std::shared_ptr<void> owner) override {
        logEvent("createContext");
        return std::make_unique<TestContext>(std::move(owner));
    }
    std::unique_ptr<PluginEditor> createEditorWindow(const std::shared_ptr<UI::Canvas>&, void* parentWindow,
                                                     std::int32_t x, std::int32_t y, Plugin&,
                                                     std::shared_ptr<UI::Frame> frameObject) override {
        if (!config().makeEditor)
            return nullptr;
        return std::make_unique<RecordingEditor>(parentWindow, x, y, std::move(frameObject));
    }

private:
    TestDefinition m_definition;
};

inline std::unique_ptr<PluginFactory> makeTestFactory(std::uint32_t format) {
    return std::make_unique<TestFactory>(format);
}

// The test product answers for kTestFormat, and for the Audio Unit and
// AudioSuite ids (9, 4), whose instances the element-host tests make.
inline const bool kTestProductClaimed = claimTestFormats({kTestFormat, 9, 4}, &makeTestFactory);

// What the instance told the wrapper; tokenWrapperCalls is the observed
// token's count of wrapper calls while the call was in progress (-1 without
// a token to observe).
struct WrapperCall {
    std::int32_t selector;
    std::int32_t context;
    std::int32_t value;
    std::int32_t tokenWrapperCalls;
};

inline std::shared_ptr<PluginUICodeToken>& observedToken() {
    static std::shared_ptr<PluginUICodeToken> token;
    return token;
}

inline std::vector<WrapperCall>& wrapperCalls() {
    static std::vector<WrapperCall> calls;
    return calls;
}

inline std::int32_t recordWrapperCall(std::int32_t, std::int32_t selector, std::int32_t context, void*,
                                      void* args) {
    std::int32_t value = 0;
    if (selector == WrapperLatency && args)
        value = static_cast<LatencyRecord*>(args)->samples;
    else if (selector == WrapperCustomMessage && args)
        value = static_cast<CustomMessageRecord*>(args)->code;
    const std::shared_ptr<PluginUICodeToken>& token = observedToken();
    wrapperCalls().push_back({selector, context, value, token ? token->wrapperCallCount() : -1});
    return 0;
}

// A clock the test moves by hand, in milliseconds.
class ManualCounter : public Platform::PerformanceCounter {
public:
    std::optional<std::int64_t> count() const noexcept override { return milliseconds.load(); }
    std::optional<std::int64_t> frequency() const noexcept override { return 1000; }
    std::atomic<std::int64_t> milliseconds{100000};
};

class PluginFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", (m_home.root() / "data").c_str(), 1);
        config() = ProductConfig();
        events().clear();
        wrapperCalls().clear();
        observedToken().reset();
    }

    void TearDown() override {
        observedToken().reset();
        destroy();
        Util::setPerformanceCounter(nullptr);
        ::unsetenv("XDG_DATA_HOME");
    }

    // Selector 1, as a wrapper calls it; the result code is checked.
    void create(float sampleRate = 44100.0f, std::int32_t channelConfiguration = kStereo, bool trace = false,
                std::int32_t format = kTestFormat) {
        auto record = std::make_unique<CreateRecord>();
        std::memset(record.get(), 0, sizeof(CreateRecord));
        record->callback = &recordWrapperCall;
        std::strcpy(record->instanceText, "test instance");
        record->key.format = format;
        record->instanceOut = &m_instance;
        record->sampleRate = sampleRate;
        record->channelConfiguration = channelConfiguration;
        record->traceFlag = trace ? 1 : 0;
        ASSERT_EQ(call(1, 0, record.get()), HostCallbackOk);
        ASSERT_NE(m_instance, nullptr);
        m_plugin = dynamic_cast<Plugin*>(m_instance);
        ASSERT_NE(m_plugin, nullptr);
    }

    // Selector 7.
    void destroy() {
        if (m_instance) {
            EXPECT_EQ(call(7, 0, nullptr), HostCallbackOk);
            m_instance = nullptr;
            m_plugin = nullptr;
        }
    }

    std::int32_t call(std::uint32_t selector, std::uint32_t context, void* args) {
        return PluginCoreCallback(PluginCore::kApiVersion, selector, context, m_instance, args);
    }

    // Selector 22 over buffers of the given length, channel count and
    // transport record (null: none).
    std::int32_t processBlock(std::int32_t frames, float** channels, void* transport = nullptr,
                              std::int32_t busCount = 0, float** const* buses = nullptr,
                              const std::int32_t* busChannels = nullptr) {
        ProcessRecord& record = *m_processRecord;
        std::memset(&record, 0, sizeof(ProcessRecord));
        record.frames = frames;
        record.channels = channels;
        record.transport = transport;
        record.auxiliaryBusCount = busCount;
        for (std::int32_t bus = 0; bus < busCount && bus < ProcessRecord::kMaxAuxiliaryBuses; ++bus) {
            record.auxiliaryBuses[bus] = buses ? buses[bus] : nullptr;
            record.auxiliaryChannelCounts[bus] = busChannels ? busChannels[bus] : 0;
        }
        return call(22, 0, &record);
    }

    TestTransform& transform() { return static_cast<TestTransform&>(m_plugin->transform()); }
    RecordingElement& recorder() { return *transform().set().recorder; }

    // The instance's settings store, as the product's key names it.
    static Util::ConfigFile settingsStore() {
        return Util::ConfigFile(String("SOFTWARE/Fake Maker/FakeCode"));
    }

    TempSettingsHome m_home;
    PluginCore* m_instance = nullptr;
    Plugin* m_plugin = nullptr;
    std::unique_ptr<ProcessRecord> m_processRecord = std::make_unique<ProcessRecord>();
};

// Two channels of silence long enough for the biggest test block.
struct StereoBuffers {
    explicit StereoBuffers(std::size_t frames)
        : left(frames, 0.0f)
        , right(frames, 0.0f) {
        pointers[0] = left.data();
        pointers[1] = right.data();
    }
    std::vector<float> left;
    std::vector<float> right;
    float* pointers[2];
};

inline TransportInfo transportAt(double position, bool positionValid = true) {
    TransportInfo info;
    std::memset(&info, 0, sizeof info);
    info.tempo = 120.0;
    info.transportState = 2;
    info.samplePosition = position;
    info.samplePositionValid = positionValid ? 1 : 0;
    return info;
}

} // namespace PluginTest
