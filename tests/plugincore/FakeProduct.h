/*
 * Stands in for a real plugin product so that tests can watch the core from outside. A FakeFactory
 * hands out its FakeDefinition and builds FakePluginCore instances, whose overrides pass their
 * name, often with an argument, through record() and then give a canned answer. Tests set the
 * public fields first, drive the core through its callback, then compare the logged strings. The
 * factory's static members are shared by the whole program, while the logs and answers belong to
 * one instance. Format ids have to be claimed before the first factory for them is made.
 */
#pragma once

#include "kvbase/util/CriticalSection.h"
#include "plugincore/InstanceCalls.h"
#include "plugincore/PluginCore.h"
#include "plugincore/PluginDefinition.h"
#include "plugincore/PluginFactory.h"
#include "plugincore/ThreadController.h"

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A product for the core's tests: a definition with settable answers, a
// factory that makes FakePluginCore instances, and the instance itself, which
// records every operation the host callback reaches and, when asked, which of
// its two locks the calling thread held.

class FakeDefinition : public PluginDefinition {
public:
    explicit FakeDefinition(std::uint32_t format = 0)
        : format(format) {}

    // Set from the constructor argument; no override reports it, so tests read it directly to see
    // which id the definition was made for.
    std::uint32_t format;
    String productNameText = String("Fake Product");
    bool flagAnswer = true;
    checked_value<std::int32_t> minWidth = checked_value<std::int32_t>(300);
    checked_value<std::int32_t> maxWidth = checked_value<std::int32_t>(600);
    // Default-constructed, unlike the other three limits, which start with a number.
    checked_value<std::int32_t> minHeight;
    checked_value<std::int32_t> maxHeight = checked_value<std::int32_t>(400);
    String query3Text = String("query three");
    std::vector<std::uint8_t> query3Bytes{1, 2, 3};

    String makerName() const override { return String("Fake Maker"); }
    String makerLegalName() const override { return String("Fake Maker, Inc."); }
    String bundleIdentifierPrefix() const override { return String("org.example.fake"); }
    String productCode() const override { return String("FakeCode"); }
    String productName() const override { return productNameText; }
    String productFullName() const override { return String(); }
    String versionText() const override { return String("1.2"); }
    std::int32_t versionNumber() const override { return 1200; }
    std::int32_t buildNumber() const override { return 77; }
    std::int32_t recordWord1032() const override { return -5; }
    std::int32_t stateVersion() const override { return 3; }
    bool recordFlag1044() const override { return flagAnswer; }
    // The three format codes differ from one another, so a caller that reads the wrong one shows
    // up. The maker codes and componentManufacturer all give the same value, so a mix-up among
    // those would not.
    std::uint32_t formatCodeA() const override { return fourCharCode("FkA1"); }
    String makerAliases() const override { return String("Fake\nFk"); }
    std::uint32_t makerCodeA() const override { return fourCharCode("FkMk"); }
    String productAliases() const override { return String("Fake Product\nFake"); }
    std::uint32_t formatCodeB() const override { return fourCharCode("FkB2"); }
    std::uint32_t componentManufacturer() const override { return fourCharCode("FkMk"); }
    std::uint32_t componentSubtype() const override { return fourCharCode("FkSb"); }
    std::uint32_t makerCodeC() const override { return fourCharCode("FkMk"); }
    std::uint32_t formatCodeC() const override { return fourCharCode("FkC3"); }
    checked_value<std::int32_t> minimumEditorWidth() const override { return minWidth; }
    checked_value<std::int32_t> maximumEditorWidth() const override { return maxWidth; }
    checked_value<std::int32_t> minimumEditorHeight() const override { return minHeight; }
    checked_value<std::int32_t> maximumEditorHeight() const override { return maxHeight; }
    std::int32_t definitionQuery0(PluginCore&) const override { return 100; }
    // The index is added to a base of its own for each query, so the result tells both which query
    // ran and with what index: index 2 gives 1002 here and 2002 from definitionQuery2.
    std::int32_t definitionQuery1(std::int32_t index) const override { return 1000 + index; }
    std::int32_t definitionQuery2(std::int32_t index) const override { return 2000 + index; }
    // Ignores the index and overwrites both outputs with copies of the fields, so whatever the
    // caller had in them is lost.
    void definitionQuery3(std::int32_t, String& text, std::vector<std::uint8_t>& bytes) const override {
        text = query3Text;
        bytes = query3Bytes;
    }
    std::int32_t definitionQuery4(PluginCore&) const override { return 400; }
    String definitionQuery5() const override { return String("five"); }
};

// Overrides that write through a reference or pointer call record() first, so an operation made to
// throw through throwIn leaves the caller's outputs untouched. The logs are plain vectors with no
// lock of their own: read them when no other thread is inside the instance.
class FakePluginCore : public PluginCore {
public:
    FakePluginCore(WrapperCallbackFunction callback = nullptr, void* userData = nullptr,
                   const String& instanceText = String("fake"), const PluginKey& key = defaultKey())
        : PluginCore(callback, userData, instanceText, key) {}

    // Static because the constructor uses it as a default argument, before there is an object to
    // call it on.
    static PluginKey defaultKey() {
        PluginKey key{};
        key.format = 0;
        return key;
    }

    // Each call: the operation's name and, with probeLocks, the locks held
    // by the calling thread ("P" processing, "U" user interface).
    std::vector<std::string> calls;
    // Grows only while probeLocks is set. Set the flag before the first call if heldLocks[i] is to
    // belong to calls[i]; switched on after two calls, heldLocks[0] would describe calls[2].
    std::vector<std::string> heldLocks;
    bool probeLocks = false;
    // The operation that throws, and what.
    std::string throwIn;
    // When false, record() throws an int instead, which a handler for std::exception does not
    // catch; only a handler for int or a catch-all does.
    bool throwStd = true;
    // Answers.
    std::int32_t answer = 0;
    bool boolAnswer = true;
    std::int32_t channels = 2;
    // Kept apart from calls, so the bracketing around a wrapper call neither disturbs the expected
    // operation list nor probes locks nor throws.
    std::vector<std::pair<std::string, std::int32_t>> wrapperCalls;
    // Runs inside process() before it is logged, on the thread that is processing, so a test can
    // act in the middle of a block.
    std::function<void()> onProcess;

    // Logs before it throws, so a failed operation still appears in calls. The match is on the
    // whole string, arguments included: to make restoreState fail for version 3, throwIn must be
    // "restoreState 3", not "restoreState".
    void record(const std::string& name) {
        calls.push_back(name);
        if (probeLocks)
            heldLocks.push_back(locksHeld());
        if (name == throwIn) {
            if (throwStd)
                throw std::runtime_error(name + " failed");
            throw 42;
        }
    }

    // Asks from a second thread, since a lock that lets its owner in again would accept a try from
    // the caller and hide that it is held. A failed try adds the letter; a successful one is
    // undone at once. With both held the result is "PU", with neither "-". A third thread holding
    // a lock would be reported too, so probe only when no other thread competes.
    std::string locksHeld() {
        std::string held;
        std::thread other([&] {
            if (!threadController().processingLock()->tryLock())
                held += "P";
            else
                threadController().processingLock()->unlock();
            if (!threadController().userInterfaceLock()->tryLock())
                held += "U";
            else
                threadController().userInterfaceLock()->unlock();
        });
        // The helper writes to held by reference, so it must finish before the string is read.
        other.join();
        return held.empty() ? "-" : held;
    }

    // The comma operator runs record() first and then yields the answer; if record() throws,
    // nothing is returned.
    std::int32_t stateSize() override { return record("stateSize"), 1234; }
    bool saveStateVariant(std::int32_t, std::uint8_t*) override {
        return record("saveStateVariant"), boolAnswer;
    }
    bool saveState(std::int32_t, std::uint8_t*) override { return record("saveState"), boolAnswer; }
    bool restoreState(std::int32_t, const std::uint8_t*, std::int32_t version) override {
        record("restoreState " + std::to_string(version));
        return boolAnswer;
    }
    void automationBegin(DSP::Element*, const String&) override { record("automationBegin"); }
    void automationEnd(DSP::Element*, const String&) override { record("automationEnd"); }
    void automationValue(DSP::Element*, const String&, float) override { record("automationValue"); }
    // Only the selector is kept; afterWrapperCall logs 0 in its place, so a call with selector 7
    // leaves {"before", 7}, {"after", 0}.
    void beforeWrapperCall(std::int32_t api, std::int32_t selector, std::int32_t context) override {
        wrapperCalls.emplace_back("before", selector);
    }
    void afterWrapperCall() override { wrapperCalls.emplace_back("after", 0); }
    void activate() override { record("activate"); }
    void deactivate() override { record("deactivate"); }
    // Writes through three pointers without checking them, so the caller must have set countWord,
    // limit and entryCount.
    std::int32_t readTrace(TraceRecord& r) override {
        record("readTrace");
        *r.countWord = 0;
        *r.limit = 200;
        *r.entryCount = 0;
        return 0;
    }
    // The count is written whatever answer holds, so a test can return an error code alongside a
    // filled count. elementParameterCount writes 9 instead of 3, which tells the two apart.
    std::int32_t parameterCount(std::int32_t& count) override {
        record("parameterCount");
        count = 3;
        return answer;
    }
    std::int32_t describeParameters(std::int32_t count, void*) override {
        record("describeParameters " + std::to_string(count));
        return answer;
    }
    std::int32_t getParameter(std::int32_t context, ParameterValueRecord& r) override {
        record("getParameter " + std::to_string(context));
        r.value = 0.25f;
        return answer;
    }
    std::int32_t setParameter(std::int32_t context, ParameterValueRecord&) override {
        record("setParameter " + std::to_string(context));
        return answer;
    }
    std::int32_t elementParameterCount(std::int32_t& count) override {
        record("elementParameterCount");
        count = 9;
        return answer;
    }
    std::int32_t describeElementParameters(std::int32_t count, void*) override {
        record("describeElementParameters " + std::to_string(count));
        return answer;
    }
    std::int32_t getListValue(std::int32_t context, ParameterValueRecord&) override {
        record("getListValue " + std::to_string(context));
        return answer;
    }
    std::int32_t setListValue(std::int32_t context, ParameterValueRecord&) override {
        record("setListValue " + std::to_string(context));
        return answer;
    }
    std::int32_t parameterAtPoint(ParameterAtPointRecord&) override {
        return record("parameterAtPoint"), answer;
    }
    void setSampleRateAndConfiguration(float, std::int32_t) override {
        record("setSampleRateAndConfiguration");
    }
    void resetup() override { record("resetup"); }
    // The context is part of the result, so context 3 gives 67 and a lost or swapped context is
    // noticed.
    std::int32_t latency(std::int32_t context) override {
        record("latency " + std::to_string(context));
        return 64 + context;
    }
    std::int32_t flush(std::int32_t context) override {
        record("flush " + std::to_string(context));
        return 32;
    }
    // Each mode adds its letter only when true: context 2 with a false and b true logs
    // "setProcessingModes 2 B".
    void setProcessingModes(std::int32_t context, bool a, bool b) override {
        record("setProcessingModes " + std::to_string(context) + (a ? " A" : "") + (b ? " B" : ""));
    }
    void onSettle() override { record("onSettle"); }
    void process(std::int32_t frames, float** channelBuffers, void*, bool, bool, std::int32_t buses,
                 float** const*, const std::int32_t*) override {
        // If this hook throws, the process call is never logged.
        if (onProcess)
            onProcess();
        record("process " + std::to_string(frames) + " " + std::to_string(buses));
    }
    void beginBlock(std::int32_t count, void*) override { record("beginBlock " + std::to_string(count)); }
    void endBlock() override { record("endBlock"); }
    // Not logged: the method is noexcept, and an exception out of record() would end the program.
    std::int32_t mainChannelCount() const noexcept override { return channels; }
    void processAuxiliary(std::int32_t value, std::uintptr_t, std::uintptr_t) override {
        record("processAuxiliary " + std::to_string(value));
    }
    std::int32_t transformQuery(std::int32_t value) override {
        record("transformQuery");
        return value * 2;
    }
    void transformSetValue(float) override { record("transformSetValue"); }
    void transformReset() override { record("transformReset"); }
    // Logs only the sum, so 1, 2, 3 gives "transformExchange 6" and the order of the three does
    // not show. The flag is inverted rather than set, which proves the caller's own value came in
    // and went back out.
    bool transformExchange(std::int32_t a, std::int32_t b, std::int32_t c, std::uintptr_t, void*, bool& flag,
                           void*) override {
        record("transformExchange " + std::to_string(a + b + c));
        flag = !flag;
        return boolAnswer;
    }
    bool openEditor(void*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, bool,
                    std::shared_ptr<UI::Frame>, bool) override {
        return record("openEditor"), boolAnswer;
    }
    void closeEditor(bool save) override { record(save ? "closeEditor save" : "closeEditor"); }
    void editorOperation2() override { record("editorOperation2"); }
    void editorOperation3() override { record("editorOperation3"); }
    void editorOperation4() override { record("editorOperation4"); }
    std::uint8_t editorQueryByte() override { return record("editorQueryByte"), 1; }
    // Returns the instance's own address as a recognisable pointer to compare with, not a window
    // to be used.
    void* editorNativeWindow() override { return record("editorNativeWindow"), this; }
    void setEditorPosition(std::int32_t, std::int32_t) override { record("setEditorPosition"); }
    void setEditorSize(std::int32_t, std::int32_t) override { record("setEditorSize"); }
    // The message number is not logged; it shows in the result, which is true for 15 alone.
    bool editorWindowMessage(std::int32_t message, std::int32_t, std::int32_t) override {
        record("editorWindowMessage");
        return message == 15;
    }
    // Marks the record as handled yet returns false, so a test can tell which of the two the
    // caller passes on.
    bool keyEvent(KeyEventRecord& r) override {
        record("keyEvent");
        r.handled = 1;
        return false;
    }
    bool mouseEvent(MouseEventRecord&) override { return record("mouseEvent"), false; }
    // Leaves count as the caller set it.
    std::int32_t presetCount(std::int32_t& count) override { return record("presetCount"), 0; }
    std::int32_t presetQueryA(void*) override { return record("presetQueryA"), 6; }
    std::int32_t presetQueryB(void*) override { return record("presetQueryB"), 6; }
    std::int32_t customData(std::int32_t context, std::int32_t code, std::int32_t size,
                            const std::uint8_t*) override {
        record("customData " + std::to_string(context) + " " + std::to_string(size));
        return answer;
    }
    bool transformCommand(std::int32_t, std::uintptr_t) override {
        return record("transformCommand"), boolAnswer;
    }
    std::int32_t infoQuery(InfoQueryRecord&) override { return record("infoQuery"), answer; }
    void setBlockSizeHint(std::int32_t frames) override {
        record("setBlockSizeHint " + std::to_string(frames));
    }
};

// A FakePluginCore made directly, which the host callback reaches as if
// selector 1 had handed it back (it refuses every other address).
class KnownFakePluginCore : public FakePluginCore {
public:
    template <typename... Args>
    explicit KnownFakePluginCore(Args&&... args)
        : FakePluginCore(std::forward<Args>(args)...) {
        // Runs once the base is fully built, so a constructor that throws leaves no address
        // registered.
        InstanceCalls::add(this);
    }
    // Removes the address before the base is torn down, so a later call cannot reach a dead
    // instance through it.
    ~KnownFakePluginCore() override { InstanceCalls::remove(this); }
};

class FakeFactory : public PluginFactory {
public:
    explicit FakeFactory(std::uint32_t format)
        : m_definition(format) {}

    const PluginDefinition& definition() const override { return m_definition; }

    // Stores the text before the throw check, so a refused creation still shows what was asked
    // for. The sample rate-like float, the two integers and the flag are ignored.
    std::unique_ptr<PluginCore> createPlugin(WrapperCallbackFunction callback, void* userData,
                                             const String& instanceText, const PluginKey& key, float,
                                             std::int32_t, std::int32_t, bool) override {
        lastInstanceText = instanceText;
        if (throwOnCreate)
            throw std::runtime_error("cannot create");
        return std::make_unique<FakePluginCore>(callback, userData, instanceText, key);
    }

    // Shared by every FakeFactory and not reset here, so a test that sets it must clear it again.
    static inline std::atomic<bool> throwOnCreate{false};
    static inline String lastInstanceText;
    // Raised by the maker in FakeProduct.cpp, not by the constructor: a factory built directly, or
    // by a claimed product's maker, is not counted.
    static inline std::atomic<int> made{0};

private:
    FakeDefinition m_definition;
};

// The format whose factory the maker refuses to make.
constexpr std::int32_t kFormatWithoutFactory = 999;

// Which test product a format id stands for, for the whole program. The
// factory cache keeps the first factory it makes for an id until the
// process ends, so a maker installed by one fixture would leave its ids to
// whichever test asked first. One maker, installed before any test runs
// (FakeProduct.cpp), makes the product that claimed the id here, else a
// FakeFactory. A product claims its ids from a namespace-scope initialiser,
// before the first test; an id is claimed once.
using TestProductMaker = std::unique_ptr<PluginFactory> (*)(std::uint32_t format);
// Repeating a claim with the same maker is harmless; a different maker for a claimed id prints a
// message and aborts. The result is always true, so a claim can initialise a namespace-scope
// constant. Claiming kFormatWithoutFactory has no effect, as the maker refuses that id before it
// looks at the claims.
bool claimTestFormats(std::initializer_list<std::uint32_t> formats, TestProductMaker maker);
