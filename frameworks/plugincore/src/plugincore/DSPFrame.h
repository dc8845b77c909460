#pragma once

#include "Canvas/UI/ControllerSetFrame.h"
#include "dsp/parameters/ElementParamIdentity.h"

#include <cstdint>
#include <functional>
#include <vector>

class Plugin;
namespace DSP {
class DSPSetBase;
}
namespace Util {
class ConfigFile;
}

namespace UI {

// The root frame of a plug-in's editor window, bound to one instance. It
// hands the editor's widgets the controllers of the instance's DSP elements
// (by the element's two keys and the parameter name, or by the key-value
// store's name), finds which element parameters lie under a point, and lets
// the wrapper take mouse events over parameters the host automates (wrapper
// callback 15) before the frame's windows see them. A Ctrl+Shift+Alt double
// click in its top-left corner opens the developer's command entry instead.
//
// The frame keeps the instance's DSP set and settings store; both belong to
// the instance, which outlives every editor.
//
// User-interface thread only: inside the frame's event handling, or inside
// the host's point query (selector 16) under the user-interface lock.
class DSPFrame : public ControllerSetFrame {
public:
    using CommandEntry = std::function<void()>;
    // What a control parameter carries when it drives a DSP element
    // parameter: the element and the parameter's registered name.
    using Binding = DSP::ElementParamIdentity;

    DSPFrame(Canvas& canvas, Point origin, const String& name, const Rect& rect, Plugin& plugin);
    ~DSPFrame() override;

    Plugin& plugin() const { return *m_plugin; }
    DSP::DSPSetBase& dspSet() const { return *m_dspSet; }
    Util::ConfigFile& settings() const { return *m_settings; }
    // The instance's as they were when the frame was made.
    float sampleRate() const { return m_sampleRate; }
    std::int32_t channelCount() const { return m_channelCount; }
    std::int32_t channelConfiguration() const { return m_channelConfiguration; }

    // The editor window's developer command entry, which the double click
    // opens.
    void setCommandEntry(CommandEntry entry) { m_commandEntry = std::move(entry); }

    // The DSP bindings of the parameters under a frame point, from the
    // top-most window there that has any parameters (children before their
    // parents), in the window's order. Parameters of no kind the frame knows,
    // and those bound to nothing or to something other than an element
    // parameter, are left out.
    std::vector<Binding> controllersAt(Point point);

    // The developer's double click opens the command entry; any other event
    // over element parameters goes to the instance's report to the wrapper,
    // and is handled when the wrapper took it.
    bool preDispatchMouse(std::int32_t kind, Point point, std::uint32_t flags,
                          std::int32_t wheelDelta) override;

    // An element is named by two keys: the key it is stored under in the DSP
    // set, and its own name (DSP::Element::GetName). A product may store an
    // element under a key other than its name; both must match, so a binding
    // never reaches an element of another kind that took the key. The answer
    // is the element's controller of the parameter name, or null when there
    // is no such element, or no parameter of that name and kind.
    Controller::FloatParam* elementFloatController(const String& elementKey, const String& elementKey2,
                                                   const String& name);
    Controller::BoolParam* elementBoolController(const String& elementKey, const String& elementKey2,
                                                 const String& name);
    Controller::EnumParam* elementEnumController(const String& elementKey, const String& elementKey2,
                                                 const String& name);

    // The key-value store's value of the name, when it holds a pointer to a
    // controller of that kind; null otherwise.
    Controller::FloatParam* GetFloatController(const String& name) override;
    Controller::BoolParam* GetBoolController(const String& name) override;
    Controller::EnumParam* GetEnumController(const String& name) override;

private:
    // The controller set of the element with both keys; null without one.
    Controller::ControllerSet* elementControllers(const String& elementKey, const String& elementKey2);

    Plugin* m_plugin;
    DSP::DSPSetBase* m_dspSet;
    Util::ConfigFile* m_settings;
    float m_sampleRate;
    std::int32_t m_channelCount;
    std::int32_t m_channelConfiguration;
    CommandEntry m_commandEntry;
};

} // namespace UI
