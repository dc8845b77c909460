/*
 * Lets a test type console commands and read back what they did. A line handed to the manager acts
 * on the delegate, which appends to calls or unknown, while message boxes pass through a script
 * that records them in boxes and answers them from answers. Work put on the run loop waits until
 * runLoop moves the clock, so a test calls that before it looks for a result box. ParamSet and
 * ParamElement build a DSP set from short parameter tables, and commands reach that set through
 * the delegate's set pointer.
 */
#pragma once

#include "console/ConsoleCommandDelegate.h"
#include "console/ConsoleCommandManager.h"

#include "Canvas/UI/CanvasFixture.h"
#include "Canvas/UI/Native/dialogs/MessageBoxes.h"
#include "dsp/FakeElementHost.h"
#include "dsp/dispatcher/ElementDispatcher.h"
#include "dsp/set/DSPSetImpl.h"

#include "kvbase/util/Clipboard.h"
#include "kvbase/util/ConfigFile.h"
#include "platform/RunLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ConsoleTest {

// The window side of the console: lines it does not know and every call
// the manager makes are recorded, and a test may make unknown lines throw.
class RecordingDelegate : public ConsoleCommand::Delegate {
public:
    explicit RecordingDelegate(UI::Frame& frame)
        : m_frame(frame) {}

    UI::Frame& frame() override { return m_frame; }
    Util::ConfigFile& configFile() override { return m_settings; }
    void handleUnknownCommand(const String& line) override {
        unknown.push_back(line.toStdString());
        // The line is recorded before the hook runs, so a hook that throws still leaves it in
        // unknown.
        if (onUnknown)
            onUnknown();
    }
    void showPaletteEditor() override { calls.push_back("showPaletteEditor"); }
    void setResourceDirectory(const checked_value<String>& folder) override {
        calls.push_back("setResourceDirectory " + (folder.valid ? folder.value.toStdString() : "<none>"));
    }
    String versionInfo() override { return version; }
    DSP::DSPSetBase* dspSet() override { return set; }
    DSP::ParamSetImpl* paramSet() override { return nullptr; }
    void paramsChanged() override { calls.push_back("paramsChanged"); }
    void presetCommand(ConsoleCommand::ConsoleCommandPresetMessage message, bool on) override {
        calls.push_back("preset " + std::to_string(static_cast<int>(message)) + (on ? " on" : " off"));
    }
    void showScriptConsole() override { calls.push_back("showScriptConsole"); }
    void addBugReportFields(std::map<String, String>& fields) override {
        for (const auto& [name, value] : bugFields)
            fields[name] = value;
    }

    std::vector<std::string> unknown;
    std::vector<std::string> calls;
    std::function<void()> onUnknown;
    String version = "v1";
    // Not owned. It stays null until a test points it at a set, which has to live as long as
    // commands run on it.
    DSP::DSPSetBase* set = nullptr;
    std::map<String, String> bugFields;

private:
    UI::Frame& m_frame;
    Util::ConfigFile m_settings{"SOFTWARE/Quorlan/ConsoleTest"};
};

struct Box {
    std::string caption;
    std::string text;
    UI::Native::MessageIcon icon;
    UI::Native::MessageButtons buttons;
    UI::Native::WindowHandle owner;
};

// A canvas with its main frame, a console manager on a run loop under the
// test's clock, and every message box recorded and answered: OK, or the
// answer the test queued.
class ConsoleFixture : public UITest::CanvasFixture {
protected:
    ConsoleFixture() {
        // The script captures this, so the destructor has to take it away; a later box would
        // otherwise write into a destroyed fixture.
        UI::Native::setMessageBoxScript([this](const UI::Native::MessageBoxRequest& request) {
            boxes.push_back({request.caption.toStdString(), request.text.toStdString(), request.icon,
                             request.buttons, request.owner});
            // Runs after the box is recorded and before its answer is picked, so the hook can
            // still queue the answer to this very box.
            if (whileBoxOpen)
                whileBoxOpen();
            std::int32_t answer = UI::Native::AnswerOk;
            if (!answers.empty()) {
                answer = answers.front();
                answers.erase(answers.begin());
            }
            return std::optional<std::int32_t>(answer);
        });
        // The clipboard is shared by the whole process. Storing a null text keeps a report of an
        // earlier test from being taken for one of this test.
        Util::Clipboard::setBackend(nullptr);
        Util::Clipboard::setData(0, {}, {}, String());
    }
    ~ConsoleFixture() override { UI::Native::setMessageBoxScript({}); }

    // Runs what the loop has due once the shortest timer interval is over.
    void runLoop() {
        // The clock moves first; on an unmoved clock, timers that are not yet due would stay where
        // they are.
        clock.advanceMs(1000);
        loop->runDue();
    }

    std::string clipboardText() const {
        const String text = Util::Clipboard::getText(0, 1u << 20);
        return text.isNull() ? std::string("<none>") : text.toStdString();
    }

    // Declaration order matters here: the manager is built from the loop and the delegate, so both
    // come before it and are destroyed after it.
    std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::create(clock);
    RecordingDelegate delegate{frame()};
    ConsoleCommand::Manager manager{delegate, UI::SimpleTimerServices{loop, nullptr}};
    std::vector<Box> boxes;
    std::vector<std::int32_t> answers;
    std::function<void()> whileBoxOpen;
};

// One parameter of a test element.
struct ParamSpec {
    std::string name;
    char kind; // 'f' float, 'b' bool, 'e' enum
    // Left at 0, the parameter keeps the info that registration gave it.
    std::uint32_t serialization = 0;
    // The numbers are floats for all kinds: an enum casts all three to unsigned, a bool looks at
    // the default alone and takes non-zero as true.
    float min = 0.0f;
    float max = 1.0f;
    float defaultValue = 0.0f;
};

// An element with the parameters it is given.
class ParamElement : public DSP::ElementDispatcher {
public:
    ParamElement(DSP::ElementHost* host, const String& name, const std::vector<ParamSpec>& specs)
        : DSP::ElementDispatcher(host, name, 48000.0f, 1, 0, 0, 1)
        , m_floats(specs.size())
        , m_bools(specs.size())
        , m_enums(specs.size()) {
        for (unsigned i = 0; i < specs.size(); ++i) {
            const ParamSpec& spec = specs[i];
            const String paramName(spec.name);
            if (spec.kind == 'f')
                RegisterFloatParam(i, paramName, {spec.min, spec.max}, spec.defaultValue, &m_floats[i]);
            else if (spec.kind == 'b')
                RegisterBoolParam(i, paramName, spec.defaultValue != 0.0f, &m_bools[i].value);
            else
                RegisterEnumParam(i, paramName,
                                  {static_cast<unsigned>(spec.min), static_cast<unsigned>(spec.max)},
                                  static_cast<unsigned>(spec.defaultValue), nullptr, &m_enums[i]);
            if (spec.serialization != 0) {
                DSP::ParamInfo info;
                info.serializationType = spec.serialization;
                SetParamInfo(i, info);
            }
        }
        FinishParamRegistration();
    }

    void OnBeginParamChanges() override { ++begun; }
    void OnEndParamChanges() override { ++ended; }

    int begun = 0;
    int ended = 0;

private:
    // A std::vector<bool> packs its bits and cannot give out a bool*, so the flag sits in a struct
    // of its own.
    struct BoolSlot {
        bool value = false;
    };
    // All three vectors get one slot per parameter before registration starts. Index i then fits
    // whatever kind parameter i has, and the addresses handed out stay valid because nothing
    // resizes the vectors later.
    std::vector<float> m_floats;
    std::vector<BoolSlot> m_bools;
    std::vector<unsigned> m_enums;
};

class ParamSet : public DSP::DSPSetImpl {
public:
    using DSP::DSPSetImpl::DSPSetImpl;
    void Prepare(float, unsigned) override {}

    // The returned reference relies on the set keeping the shared pointer, since nothing else owns
    // the element once this returns.
    ParamElement& add(const std::string& name, const std::vector<ParamSpec>& specs) {
        auto element = std::make_shared<ParamElement>(GetElementHost(), String(name), specs);
        AddElement(String(name), element);
        return *element;
    }
};

} // namespace ConsoleTest
