/*
 * Drives a transform through set-up, blocks and settling, and checks the lookup in its parameter
 * set separately. Elements, settle hook, signal handlers and the transform's own overrides write
 * into one trace owned by the transform, so a test can compare order and number of steps as a
 * single list. Block tests instead plug a function into processSet to look at the sample count and
 * offset while a block is running.
 */
#include "dsp/ElementTestSupport.h"
#include "dsp/FakeElementHost.h"
#include "support/TempSettingsHome.h"

#include "console/profiler/BufferProfiler.h"
#include "dsp/set/DSPSetImpl.h"
#include "plugincore/ParamSetImpl.h"
#include "plugincore/TransformBase.h"

#include "kvbase/util/Trackable.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Trace = std::vector<std::string>;

// Records each reset into a trace shared by the elements of one set, so the
// order across elements can be checked.
class TracingElement : public DSPTest::PlainTestElement {
public:
    TracingElement(DSP::ElementHost* host, const char* name, Trace& trace)
        : DSPTest::PlainTestElement(host, 48000.0f, 1, 1, name)
        , m_trace(trace) {}

    void Reset() override {
        m_trace.push_back("reset " + GetName().toStdString());
        DSPTest::PlainTestElement::Reset();
    }
    // Calls the base class's Reset by its qualified name, which bypasses the override above. A
    // full reset therefore leaves one trace line and no extra "reset" line.
    void ResetAndClear() override {
        m_trace.push_back("full reset " + GetName().toStdString());
        DSPTest::PlainTestElement::Reset();
    }

private:
    // Held by reference, so an element must not be reset once the transform that owns the trace is
    // gone.
    Trace& m_trace;
};

// Makes AddElement public so the fixture can fill the set from outside, and leaves Prepare empty
// because the tests add their elements by hand.
class TestSet : public DSP::DSPSetImpl {
public:
    explicit TestSet(DSP::ElementHost* host)
        : DSP::DSPSetImpl(host) {}
    void Prepare(float, unsigned) override {}
    using DSP::DSPSetImpl::AddElement;
};

// Answers the same element set and parameter set for every index, so a test can fill and inspect
// them directly as members.
class TestTransform : public DSP::TransformBase {
public:
    explicit TestTransform(DSP::ElementHost* host)
        : DSP::TransformBase(nullptr)
        , set(host) {}

    DSP::DSPSetBase& dspSet(std::int32_t) override { return set; }
    DSP::ParamSetBase& paramSet(std::int32_t) override { return params; }
    bool countsLatency(std::int32_t, const String&) override { return true; }

    // Writes down the number of parameters at the moment of the call, which shows whether the list
    // was cleared before set-up reached this point.
    void setupSet(float sampleRate, std::int32_t channelConfiguration) override {
        trace.push_back("setupSet " + std::to_string(static_cast<int>(sampleRate)) + " " +
                        std::to_string(channelConfiguration) + " params " +
                        std::to_string(params.params().size()));
    }
    void processSet(std::uint32_t frames, float** buffers) override {
        // Calling an empty std::function throws, so tests that set no function need this check.
        if (onProcess) {
            onProcess(frames, buffers);
        }
    }
    void afterSettle() override { trace.push_back("afterSettle"); }

    TestSet set;
    DSP::ParamSetImpl params;
    Trace trace;
    std::function<void(std::uint32_t, float**)> onProcess;
};

class TransformBaseTest : public ::testing::Test {
protected:
    void addElements(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            auto element = std::make_shared<TracingElement>(&host, name, transform.trace);
            transform.set.AddElement(String(name), element);
        }
    }

    // The profiler registry reads its settings on first use.
    TempSettingsHome home;
    // Declared before the transform, which takes its address, so that it is destroyed after it.
    DSPTest::FakeElementHost host;
    TestTransform transform{&host};
};

TEST_F(TransformBaseTest, SetupEmitsTheTwoSignalsAroundSetupSetAfterClearingTheParameters) {
    // Gives set-up something to clear: without this entry, "params 0" in the trace would prove
    // nothing.
    transform.params.params().push_back({String("Stale"), DSP::ElementParam<float>()});
    Trackable observer;
    transform.beforeSetupSignal().connect([&] { transform.trace.push_back("before"); },
                                          observer.trackableInternals());
    transform.afterSetupSignal().connect([&] { transform.trace.push_back("after"); },
                                         observer.trackableInternals());

    transform.setup(44100.0f, 1);

    EXPECT_EQ(transform.trace, (Trace{"before", "setupSet 44100 1 params 0", "after"}));
    ASSERT_NE(transform.profiler(), nullptr);
    EXPECT_EQ(transform.profiler()->name(), String("Plugin"));
    EXPECT_EQ(transform.profiler()->group(), checked_value<unsigned int>(0u));
    EXPECT_EQ(transform.profiler()->sampleRate(), checked_value<float>(44100.0f));
    EXPECT_FALSE(transform.profiler()->parent().valid);

    // Every set-up brings a profiler for its own rate.
    transform.setup(96000.0f, 1);
    EXPECT_EQ(transform.profiler()->sampleRate(), checked_value<float>(96000.0f));
}

// The elements go in as b, a, c and are reset as a, b, c, so the set's order follows the names and
// not the order of adding.
TEST_F(TransformBaseTest, SettleWithoutHookResetsEachElementOnceInSetOrderAndZeroesTheSampleCount) {
    addElements({"b", "a", "c"});
    float left[256] = {};
    float* buffers[] = {left};
    transform.processBlock(256, buffers);
    // Set after the block, because processBlock ends by clearing the offset. Settling zeroes the
    // 256 counted samples but leaves this 17 alone.
    transform.setBlockOffset(17);
    ASSERT_EQ(transform.sampleCount(), 256u);

    transform.onSettle();

    EXPECT_EQ(transform.trace, (Trace{"reset a", "reset b", "reset c", "afterSettle"}));
    EXPECT_EQ(transform.sampleCount(), 0u);
    EXPECT_EQ(transform.blockOffset(), 17u);
}

struct HookCall {
    void* userData;
    void* element;
    // 1 before the element's reset and 0 after it.
    std::int32_t phase;
};

struct HookCase {
    const char* label;
    bool fullReset;
    // The words TracingElement writes for the expected kind of reset, which tell Reset and
    // ResetAndClear apart in the trace.
    const char* resetWord;
};

class SettleHookTest : public TransformBaseTest, public ::testing::WithParamInterface<HookCase> {
protected:
    // Static because the transform takes a plain function pointer; userData carries the fixture
    // back in. The cast of element relies on the transform passing a DSP::Element pointer, as a
    // void pointer keeps no type to check.
    static void hook(void* userData, void* element, std::int32_t phase) {
        auto* self = static_cast<SettleHookTest*>(userData);
        self->calls.push_back({userData, element, phase});
        const auto* named = static_cast<DSP::Element*>(element);
        self->transform.trace.push_back("hook " + std::to_string(phase) + " " +
                                        named->GetName().toStdString());
    }

    std::vector<HookCall> calls;
};

TEST_P(SettleHookTest, HookBracketsTheChosenResetOfEveryElement) {
    addElements({"y", "x"});
    transform.setSettleHook(&SettleHookTest::hook, this, GetParam().fullReset);

    transform.onSettle();

    const std::string reset = GetParam().resetWord;
    EXPECT_EQ(transform.trace, (Trace{"hook 1 x", reset + " x", "hook 0 x", "hook 1 y", reset + " y",
                                      "hook 0 y", "afterSettle"}));
    // Two elements with one call before and one after each reset make four.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].userData, this);
    // Compares addresses, so the hook must get the set's own element. It is x, although y was
    // added first.
    EXPECT_EQ(calls[0].element, transform.set.FindElement(String("x")).get());
}

INSTANTIATE_TEST_SUITE_P(Flags, SettleHookTest,
                         ::testing::Values(HookCase{"Ordinary", false, "reset"},
                                           HookCase{"Full", true, "full reset"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(TransformBaseTest, NullSettleHookCountsAsNone) {
    addElements({"a"});
    int userData = 0;
    // The flag asks for a full reset, but without a function it has no effect: the trace shows
    // "reset a" and not "full reset a".
    transform.setSettleHook(nullptr, &userData, true);

    transform.onSettle();

    EXPECT_EQ(transform.trace, (Trace{"reset a", "afterSettle"}));
}

TEST_F(TransformBaseTest, BlockOffsetSetDuringABlockCountsUntilTheBlockEnds) {
    float left[256] = {};
    float* buffers[] = {left};
    // Brings the sample count to 100, so the next block starts from a value other than zero.
    transform.processBlock(100, buffers);

    std::vector<std::uint64_t> processed;
    transform.onProcess = [&](std::uint32_t frames, float** seen) {
        EXPECT_EQ(seen, buffers);
        EXPECT_EQ(frames, 256u);
        // The count moves on only after processSet returns, so it is still 100 here. With offset 0
        // the sum is 100, and after the offset is set to 64 it is 164. The end of the block adds
        // 256 frames, giving 356, and clears the offset.
        processed.push_back(transform.sampleCount() + transform.blockOffset());
        transform.setBlockOffset(64);
        processed.push_back(transform.sampleCount() + transform.blockOffset());
    };
    transform.processBlock(256, buffers);

    EXPECT_EQ(processed, (std::vector<std::uint64_t>{100, 164}));
    EXPECT_EQ(transform.sampleCount(), 356u);
    EXPECT_EQ(transform.blockOffset(), 0u);
}

TEST_F(TransformBaseTest, AFailingBlockStillEndsWithTheOffsetCleared) {
    // Set up first, so that the block fails with a profiler in place.
    transform.setup(48000.0f, 1);
    float left[8] = {};
    float* buffers[] = {left};
    transform.onProcess = [&](std::uint32_t, float**) {
        transform.setBlockOffset(3);
        throw std::runtime_error("element failed");
    };
    // The exception must reach the caller, and the offset of 3 must still be cleared on the way
    // out, or it would shift the next block.
    EXPECT_THROW(transform.processBlock(8, buffers), std::runtime_error);
    EXPECT_EQ(transform.blockOffset(), 0u);
    // The failed block was not processed.
    EXPECT_EQ(transform.sampleCount(), 0u);
}

// No setup is called here, so the profiler is still null, and the owner is the null pointer given
// to the base constructor.
TEST_F(TransformBaseTest, DefaultHooksAnswerTheirNeutralValues) {
    bool flag = true;
    std::uint8_t bytes[4] = {};
    EXPECT_FALSE(transform.command(1, 2));
    EXPECT_EQ(transform.query(7), 0);
    EXPECT_EQ(transform.fixedLatency(), 0);
    EXPECT_FALSE(transform.restoreLegacyState(4, bytes, 0));
    EXPECT_FALSE(transform.exchange(1, 2, 3, 4, nullptr, flag, nullptr));
    EXPECT_FALSE(transform.customData(1, 0x1234, 4, bytes));
    EXPECT_EQ(transform.owner(), nullptr);
    EXPECT_EQ(transform.profiler(), nullptr);
}

// Host parameter entries over parameters of a known element and name.
template <typename T>
class NamedParamImpl : public DSP::ElementParamImplBase<T> {
public:
    NamedParamImpl(DSP::Element* element, const char* name)
        : m_element(element)
        , m_name(name) {}
    // The lookup tests depend only on the element and the name, so values read as defaults and
    // writes are dropped.
    T GetValue(unsigned) const override { return T(); }
    void SetValue(unsigned, const T&, DSP::ParamChangeContext) override {}
    value_range<T> GetRange() const override { return {T(0), T(1)}; }
    T GetDefault() const override { return T(); }
    const DSP::ParamInfo* GetRegistrationInfo() const override { return &m_info; }
    void BeginEdit() override {}
    void EndEdit() override {}
    DSP::Element* GetElement() const override { return m_element; }
    String GetName() const override { return m_name; }

private:
    DSP::Element* m_element;
    String m_name;
    // GetRegistrationInfo hands out this member's address, which is valid only as long as the
    // parameter object lives.
    DSP::ParamInfo m_info;
};

// The shown name and the parameter's own name are separate on purpose: the lookup goes by the
// second, so "Gain of second" is found as "Gain".
template <typename T>
DSP::HostParamEntry entry(const char* shownName, DSP::Element* element, const char* paramName) {
    return {String(shownName), DSP::ElementParam<T>(std::make_shared<NamedParamImpl<T>>(element, paramName))};
}

class ParamSetTest : public ::testing::Test {
protected:
    DSPTest::FakeElementHost host;
    DSPTest::PlainTestElement first{&host, 48000.0f, 1, 1, "First"};
    DSPTest::PlainTestElement second{&host, 48000.0f, 1, 1, "Second"};
    DSP::ParamSetImpl set;
};

TEST_F(ParamSetTest, FindOnAnEmptySetIsInvalid) {
    EXPECT_FALSE(set.find(&first, String("Gain")).valid);
    EXPECT_FALSE(set.find(nullptr, String()).valid);
}

// The entries get indices 0 to 4 in the order they are pushed. First's "Gain" stands at 2 and 4
// and the answer is 2, while second's "Gain" at 0 is passed over because the element differs. Case
// counts, so "gain" finds nothing.
TEST_F(ParamSetTest, FindAnswersTheLowestIndexOfElementAndName) {
    auto& params = set.params();
    params.push_back(entry<float>("Gain of second", &second, "Gain"));
    params.push_back(entry<bool>("Enabled", &first, "Enabled"));
    params.push_back(entry<float>("Gain", &first, "Gain"));
    params.push_back(entry<unsigned int>("Mode", &first, "Mode"));
    params.push_back(entry<float>("Gain again", &first, "Gain"));

    const struct {
        DSP::Element* element;
        const char* name;
        checked_value<unsigned int> expected;
    } cases[] = {
        {&first, "Gain", 2u},  {&second, "Gain", 0u}, {&first, "Enabled", 1u}, {&first, "Mode", 3u},
        {&second, "Mode", {}}, {&first, "gain", {}},  {nullptr, "Gain", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(set.find(c.element, String(c.name)), c.expected) << c.name;
    }
}

TEST_F(ParamSetTest, UnboundHandlesNeverMatch) {
    // This handle has no parameter behind it. A null element with an empty name is the query most
    // likely to match it by mistake, and it must still find nothing.
    set.params().push_back({String("Unbound"), DSP::ElementParam<float>()});
    EXPECT_FALSE(set.find(nullptr, String()).valid);
}

TEST_F(ParamSetTest, ClearEmptiesTheListAndReleasesTheHandles) {
    auto impl = std::make_shared<NamedParamImpl<float>>(&first, "Gain");
    set.params().push_back({String("Gain"), DSP::ElementParam<float>(impl)});
    // One owner is the local pointer and the other the handle in the list; after clear only the
    // local one may remain.
    ASSERT_EQ(impl.use_count(), 2);

    set.clear();

    EXPECT_TRUE(set.params().empty());
    EXPECT_EQ(impl.use_count(), 1);
    // Reading through a const base reference checks that the read-only view shows the same emptied
    // list.
    const DSP::ParamSetBase& reading = set;
    EXPECT_TRUE(reading.params().empty());
}

} // namespace
