#pragma once

#include "Canvas/UI/ControllerSetFrame.h"

#include <cstdint>
#include <functional>
#include <vector>

class Plugin;
namespace DSP {
class DSPSetBase;
}

namespace UI {

// The root frame of a plug-in's editor: a frame bound to one instance,
// which hands the editor's widgets the controllers of the instance's DSP
// elements (by element key and parameter name, or by the key-value store's
// name), finds the parameters under a point, and opens the developer's
// command entry on a Ctrl+Shift+Alt double click in its top-left corner.
//
// User-interface thread only, inside the frame's event handling.
class DSPFrame : public ControllerSetFrame {
public:
    using CommandEntry = std::function<void()>;

    DSPFrame(Canvas& canvas, Point origin, const String& name, const Rect& rect, Plugin& plugin);
    ~DSPFrame() override;

    Plugin& plugin() const { return *m_plugin; }
    float sampleRate() const { return m_sampleRate; }
    std::int32_t channelCount() const { return m_channelCount; }
    std::int32_t channelConfiguration() const { return m_channelConfiguration; }

    // The editor's developer command entry, opened by the double click.
    void setCommandEntry(CommandEntry entry) { m_commandEntry = std::move(entry); }

    // The parameter objects of the windows under a frame point, top-most
    // window first, as far as the first window that has any.
    std::vector<Object*> controllersAt(Point point);

    bool preDispatchMouse(std::int32_t kind, Point point, std::uint32_t flags,
                          std::int32_t wheelDelta) override;

    // The element of the DSP set with the key; its controller of the name.
    Controller::FloatParam* elementFloatController(const String& elementKey, const String& name);
    Controller::BoolParam* elementBoolController(const String& elementKey, const String& name);
    Controller::EnumParam* elementEnumController(const String& elementKey, const String& name);

    // By the key-value store's value of the name.
    Controller::FloatParam* GetFloatController(const String& name) override;
    Controller::BoolParam* GetBoolController(const String& name) override;
    Controller::EnumParam* GetEnumController(const String& name) override;

private:
    Plugin* m_plugin;
    float m_sampleRate;
    std::int32_t m_channelCount;
    std::int32_t m_channelConfiguration;
    CommandEntry m_commandEntry;
};

} // namespace UI
