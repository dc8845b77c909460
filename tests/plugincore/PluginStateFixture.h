/*
 * Lets a test steer a plugin instance through static knobs and read back what it did from plain
 * logs. The product is registered during static initialisation, and create() builds an instance
 * with its format, whose factory supplies the transform and context. Knobs that shape the element
 * or the host parameter list are read during that construction, so they must be set before
 * create(). Hook calls collect in the calls vectors of the transform and the context, wrapper
 * calls in the test class. Each test starts with default knobs and ends by destroying the instance
 * before the environment is restored.
 */
#pragma once

// A real Plugin instance over a small test product, for the tests of the
// instance's parameters, timer, state and history: one element "Main" (the
// dispatcher test element: enum "Monitor State", float "Gain", bool
// "Enabled"), host parameters "Gain" and "Monitor State" (not "Enabled"), a
// transform and a context that record the hooks the instance calls, and a
// wrapper callback that records every call into the wrapper. Settings and
// data live in a temporary home.

#include "FakeProduct.h"
#include "dsp/DispatchTestElement.h"
#include "support/TempSettingsHome.h"

#include "dsp/parameters/ElementParamHandle.h"
#include "dsp/set/DSPSetImpl.h"
#include "kvbase/context/ContextBase.h"
#include "plugincore/InstanceCalls.h"
#include "plugincore/ParamSetImpl.h"
#include "plugincore/Plugin.h"
#include "plugincore/PluginFactory.h"
#include "plugincore/TransformBase.h"
#include "plugincore/WrapperCallbackRecords.h"

#include <gtest/gtest.h>

#include <boost/variant/get.hpp>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace PluginStateTesting {

// A format id no other test product uses.
constexpr std::int32_t kFormat = 7123;
constexpr std::int32_t kStereo = 1;

// What the test product answers; the tests change them before creating an
// instance (the definition is made once and asked every time).
struct Knobs {
    static inline std::int32_t historyScope = 0;
    static inline bool analyticsAllowed = false;
    static inline checked_value<String> analyticsKey;
    static inline String helpFile;
    static inline String helpFilePath;
    static inline String trackingId;
    static inline bool hostParameters = true;
    // The set's key of its one element.
    static inline String elementKey = String("Main");

    // The knobs are static and outlive a test, so SetUp() calls this to keep one test's choices
    // from reaching the next. A knob added above needs its default here too.
    static void reset() {
        historyScope = 0;
        analyticsAllowed = false;
        analyticsKey = checked_value<String>(String(), false);
        helpFile = String();
        helpFilePath = String();
        trackingId = String();
        hostParameters = true;
        elementKey = String("Main");
    }
};

// State version and timer period are fixed; the other answers are read from Knobs at the moment of
// the call, so a later change shows at the next question.
class TestDefinition : public FakeDefinition {
public:
    TestDefinition()
        : FakeDefinition(kFormat) {}
    std::int32_t stateVersion() const override { return 1; }
    std::int32_t timerPeriod() const override { return 0; }
    std::int32_t historyScope() const override { return Knobs::historyScope; }
    bool analyticsAllowed() const override { return Knobs::analyticsAllowed; }
    checked_value<String> analyticsSettingsKey() const override { return Knobs::analyticsKey; }
    String helpFile() const override { return Knobs::helpFile; }
    String helpFilePath() const override { return Knobs::helpFilePath; }
    String analyticsTrackingId() const override { return Knobs::trackingId; }
};

class TestElement : public DSPTest::DispatchTestElement {
public:
    // The element calls itself "Main" whatever Knobs::elementKey says, so a test can give the set
    // a key that differs from the element's own name.
    TestElement(DSP::ElementHost* host, float rate, unsigned config)
        : DispatchTestElement(host, "Main", rate, config) {}
    // Each restored record of another parameter version passes here first.
    void ExtensionHook(DSP::ElementParamData&) override { ++upgrades; }
    int upgrades = 0;
};

// Counts the calls and then forwards them to the real set, so its normal work still happens.
class TestDSPSet : public DSP::DSPSetImpl {
public:
    using DSPSetImpl::DSPSetImpl;
    void Prepare(float rate, unsigned config) override {
        // Reads the key now, so changing the knob afterwards does not rename an existing element.
        // The call also fills the element pointer used by the accessors of the test class.
        CreateElement(Knobs::elementKey, element, rate, config);
    }
    void Idle() override {
        ++idleCount;
        DSPSetImpl::Idle();
    }
    void UpdateControllers() override {
        ++updateCount;
        DSPSetImpl::UpdateControllers();
    }
    // Null until Prepare() has run.
    std::shared_ptr<TestElement> element;
    int idleCount = 0;
    int updateCount = 0;
};

class TestTransform : public DSP::TransformBase {
public:
    TestTransform(Plugin& plugin, float rate, std::int32_t config)
        : DSP::TransformBase(&plugin)
        , set(std::make_unique<TestDSPSet>(&plugin))
        , params(std::make_unique<DSP::ParamSetImpl>()) {
        // Must come after the initialisers: setupSet() dereferences both set and params, so
        // neither may still be null when the setup reaches it.
        setup(rate, config);
    }
    // There is one element set and one parameter set, so the index is ignored here and in
    // paramSet().
    DSP::DSPSetBase& dspSet(std::int32_t) override { return *set; }
    DSP::ParamSetBase& paramSet(std::int32_t) override { return *params; }
    bool countsLatency(std::int32_t, const String&) override { return true; }
    void setupSet(float rate, std::int32_t config) override {
        // Goes first, because the parameter map read below belongs to the element that this call
        // creates.
        set->Prepare(rate, static_cast<unsigned>(config));
        // Leaves the host parameter list empty while the element keeps all its own parameters.
        if (!Knobs::hostParameters)
            return;
        const DSP::ElementParamMap& map = set->element->GetParameterMap();
        // The order of these two calls is the host's numbering: "Gain" is 0 and "Monitor State" is
        // 1. at() and boost::get throw if a name or type no longer matches the element, so a
        // mismatch cannot pass unnoticed.
        params->params().push_back(
            {String("Gain"), boost::get<DSP::ElementParam<float>>(map.at(String("Gain")))});
        // The enum parameter is converted to an unsigned one here, because the host list takes it
        // in that form.
        params->params().push_back({String("Monitor State"),
                                    DSP::ElementParam<unsigned int>(
                                        boost::get<DSP::ElementParamEnum>(map.at(String("Monitor State"))))});
    }
    void onIdle() override { calls.push_back("onIdle"); }
    void beforeSaveState(std::int32_t size, std::uint8_t*) override {
        calls.push_back("beforeSaveState " + std::to_string(size));
    }
    void afterStateChange() override { calls.push_back("afterStateChange"); }
    bool restoreLegacyState(std::int32_t size, const std::uint8_t* bytes, std::int32_t version) override {
        calls.push_back("restoreLegacyState " + std::to_string(version));
        // Copies the bytes so that a test can compare them after the call, when the caller's
        // buffer may be gone. The answer is false unless the test sets legacyAnswer.
        legacyBytes.assign(bytes, bytes + size);
        return legacyAnswer;
    }
    bool customData(std::int32_t context, std::int32_t code, std::int32_t size,
                    const std::uint8_t*) override {
        // Logs context and size but not the code: context 1 with 16 bytes gives "customData 1 16".
        calls.push_back("customData " + std::to_string(context) + " " + std::to_string(size));
        return customAnswer;
    }

    std::unique_ptr<TestDSPSet> set;
    std::unique_ptr<DSP::ParamSetImpl> params;
    // Holds the hooks in the order they ran, with their arguments in the text, so tests compare
    // whole strings and changing a format above breaks them.
    std::vector<std::string> calls;
    std::vector<std::uint8_t> legacyBytes;
    bool legacyAnswer = false;
    bool customAnswer = false;
};

// The dictionaries are public members: a test puts into state what getState() shall hand out, and
// finds there what setState() received.
class TestContext : public Context::ContextBase {
public:
    using ContextBase::ContextBase;
    Context::Dictionary getState() override { return state; }
    Context::Dictionary getAlternateState() override { return defaultState; }
    void setState(Context::Dictionary restored) override {
        calls.push_back("setState");
        state = restored;
    }
    void setDefaultState(Context::Dictionary restored) override {
        calls.push_back("setDefaultState");
        state = restored;
    }
    void idle() override { calls.push_back("idle"); }

    Context::Dictionary state;
    Context::Dictionary defaultState;
    std::vector<std::string> calls;
};

class TestFactory : public PluginFactory {
public:
    const PluginDefinition& definition() const override { return m_definition; }
    std::unique_ptr<DSP::TransformBase> createTransform(Plugin& plugin) override {
        // Takes rate and channel configuration from the plugin, which therefore must already have
        // both when it asks for its transform.
        return std::make_unique<TestTransform>(plugin, plugin.sampleRate(), plugin.channelConfiguration());
    }
    std::unique_ptr<Context::ContextBase> createContext(std::shared_ptr<void> owner) override {
        return std::make_unique<TestContext>(std::move(owner));
    }

private:
    // Lives in the factory, so the reference given by definition() is valid only as long as the
    // factory is.
    TestDefinition m_definition;
};

inline std::unique_ptr<PluginFactory> makeStateTestFactory(std::uint32_t) {
    return std::make_unique<TestFactory>();
}

// The initialiser does the registration before main() runs the tests. Being inline, the variable
// is one object even when several test sources include this header, so the format is claimed once.
inline const bool kStateTestProductClaimed = claimTestFormats({kFormat}, &makeStateTestFactory);

// One call into the wrapper.
struct WrapperCall {
    std::int32_t selector;
    std::int32_t context;
    // Filled only for WrapperAutomation calls that carry a record; for other selectors it keeps
    // its default value.
    AutomationRecord automation{};
};

class PluginInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Knobs::reset();
        // The old value is copied into a string because the pointer from getenv() may become
        // invalid once setenv() changes the variable.
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            m_savedDataHome = old;
        ::setenv("XDG_DATA_HOME", (m_home.root() / "data").c_str(), 1);
    }

    void TearDown() override {
        // Comes first, so an instance that touches its data while being destroyed still finds the
        // temporary home.
        dropPlugin();
        // An empty saved string stands for a variable that was not set before, so it is removed
        // again instead of being left empty.
        if (m_savedDataHome.empty())
            ::unsetenv("XDG_DATA_HOME");
        else
            ::setenv("XDG_DATA_HOME", m_savedDataHome.c_str(), 1);
    }

    // Made directly, and known to the host callback as selector 1 makes it
    // known, for the tests that reach it through the callback.
    Plugin& create(float rate = 48000.0f) {
        PluginKey key{};
        std::strcpy(key.name, "Test Product");
        key.format = kFormat;
        // The test object goes in as user data and comes back in wrapper(). Calls may already
        // arrive during this constructor, before m_plugin is set, so wrapper() must not use the
        // plugin.
        auto made = std::make_unique<Plugin>(&PluginInstanceTest::wrapper, this, String("test"), key, rate,
                                             kStereo, 0, false);
        InstanceCalls::add(made.get());
        // A second create() in one test replaces the first instance only after the new one is
        // built and added. References obtained from the earlier create() or the accessors are
        // dangling from here on.
        dropPlugin();
        m_plugin = std::move(made);
        return *m_plugin;
    }

    // The instance leaves the table before it is destroyed, so the table never holds a pointer to
    // a dead one. Calling this without an instance does nothing.
    void dropPlugin() {
        if (m_plugin)
            InstanceCalls::remove(m_plugin.get());
        m_plugin.reset();
    }

    // This and the accessors below dereference without a check, so they are valid only between
    // create() and dropPlugin(). The casts hold because TestFactory makes exactly these types.
    Plugin& plugin() { return *m_plugin; }
    TestTransform& transform() { return static_cast<TestTransform&>(m_plugin->transform()); }
    TestElement& element() { return *transform().set->element; }
    TestContext& context() { return static_cast<TestContext&>(m_plugin->context()); }

    // Returns copies in call order, which stay valid when later calls make wrapperCalls grow.
    std::vector<WrapperCall> callsOf(std::int32_t selector) const {
        std::vector<WrapperCall> found;
        for (const WrapperCall& call : wrapperCalls) {
            if (call.selector == selector)
                found.push_back(call);
        }
        return found;
    }

    // The element's own handle of a parameter, and values on one side.
    const DSP::ElementParamHandle& handle(const char* name) {
        // An unknown name throws from at() and so ends the test.
        return element().GetParameterMap().at(String(name));
    }
    float gain(unsigned side = 1) {
        // boost::get must name the exact stored type; a parameter of another type throws instead
        // of being converted.
        return boost::get<DSP::ElementParam<float>>(handle("Gain")).GetValue(side);
    }
    bool enabled(unsigned side = 1) {
        return boost::get<DSP::ElementParam<bool>>(handle("Enabled")).GetValue(side);
    }
    unsigned monitorState(unsigned side = 1) {
        return boost::get<DSP::ElementParamEnum>(handle("Monitor State")).GetValue(side);
    }
    // The position of a parameter in the host's element parameter list.
    std::int32_t listIndex(const char* name) {
        // Counts along the map's own iteration order, so the index follows the map and not the
        // order of declaration. A name that is not found gives -1.
        std::int32_t index = 0;
        for (const auto& [key, entry] : element().GetParameterMap()) {
            if (key == String(name))
                return index;
            ++index;
        }
        return -1;
    }
    // Sets an element parameter as the host does (selector 15).
    std::int32_t hostSet(const char* name, float value, std::int32_t context = 1) {
        ParameterValueRecord record{listIndex(name), value};
        // Called on the instance itself and not through the host callback; the result code is
        // handed back for the test to check.
        return plugin().setListValue(context, record);
    }

    // Declared before m_plugin and therefore destroyed after it, so calls made by a dying instance
    // still find a live vector.
    std::vector<WrapperCall> wrapperCalls;
    TempSettingsHome m_home;

private:
    static std::int32_t wrapper(std::int32_t, std::int32_t selector, std::int32_t context, void* userData,
                                void* args) {
        auto* self = static_cast<PluginInstanceTest*>(userData);
        WrapperCall call{selector, context};
        // The type behind args depends on the selector, so it is read only for this one, and
        // copied because the record belongs to the caller.
        if (selector == WrapperAutomation && args)
            call.automation = *static_cast<AutomationRecord*>(args);
        self->wrapperCalls.push_back(call);
        // Answers 0 to every selector, whatever the instance asked.
        return 0;
    }

    std::unique_ptr<Plugin> m_plugin;
    std::string m_savedDataHome;
};

} // namespace PluginStateTesting
