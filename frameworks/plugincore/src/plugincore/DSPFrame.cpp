#include "plugincore/DSPFrame.h"

#include "Canvas/UI/FunctionWindowVisitor.h"
#include "Canvas/UI/PlatformSupport.h"
#include "Canvas/UI/Window.h"
#include "dsp/DSPSetBase.h"
#include "dsp/ElementDispatcher.h"
#include "params/BoolParam.h"
#include "params/EnumParam.h"
#include "params/FloatParam.h"
#include "plugincore/Plugin.h"

#include <boost/any.hpp>

namespace UI {

namespace {

constexpr std::uint32_t kCtrlShift = 0x08 | 0x10;
constexpr int kCommandCorner = 20;

template <typename T>
T* heldPointer(const boost::any& value) {
    if (const auto* held = boost::any_cast<T*>(&value))
        return *held;
    return nullptr;
}

DSP::ElementDispatcher* dispatcherOf(Plugin& plugin, const String& key) {
    const std::shared_ptr<DSP::Element> element = plugin.dspSet().FindElement(key);
    return dynamic_cast<DSP::ElementDispatcher*>(element.get());
}

} // namespace

DSPFrame::DSPFrame(Canvas& canvas, Point origin, const String& name, const Rect& rect, Plugin& plugin)
    : ControllerSetFrame(canvas, origin, name, rect)
    , m_plugin(&plugin)
    , m_sampleRate(plugin.sampleRate())
    , m_channelCount(plugin.channelCount())
    , m_channelConfiguration(plugin.channelConfiguration()) {}

DSPFrame::~DSPFrame() = default;

std::vector<Object*> DSPFrame::controllersAt(Point point) {
    std::vector<Object*> found;
    FunctionWindowVisitor visitor(
        [&](Window& window) {
            const Point local{point.x - window.framePosition().x, point.y - window.framePosition().y};
            const Window::ParamList params = window.paramListAt(local);
            found.insert(found.end(), params.begin(), params.end());
            return found.empty() ? WindowVisitor::Continue : WindowVisitor::Stop;
        },
        [](Window&) { return WindowVisitor::Continue; });
    visitWindowsAt(point, visitor);
    return found;
}

bool DSPFrame::preDispatchMouse(std::int32_t kind, Point point, std::uint32_t flags, std::int32_t) {
    if ((kind == 2 || kind == 5) && (flags & kCtrlShift) == kCtrlShift &&
        Native::PlatformSupport::current().isAltKeyDown() && point.x >= 0 && point.x < kCommandCorner &&
        point.y >= 0 && point.y < kCommandCorner) {
        if (m_commandEntry)
            m_commandEntry();
        return true;
    }
    // Parameters reach the host by their place in the parameter set, which
    // lists none of the element parameters under a control here: the host is
    // not asked, and the event goes on to the frame.
    return false;
}

Controller::FloatParam* DSPFrame::elementFloatController(const String& elementKey, const String& name) {
    DSP::ElementDispatcher* dispatcher = dispatcherOf(*m_plugin, elementKey);
    return dispatcher ? dispatcher->GetFloatController(name) : nullptr;
}

Controller::BoolParam* DSPFrame::elementBoolController(const String& elementKey, const String& name) {
    DSP::ElementDispatcher* dispatcher = dispatcherOf(*m_plugin, elementKey);
    return dispatcher ? dispatcher->GetBoolController(name) : nullptr;
}

Controller::EnumParam* DSPFrame::elementEnumController(const String& elementKey, const String& name) {
    DSP::ElementDispatcher* dispatcher = dispatcherOf(*m_plugin, elementKey);
    return dispatcher ? dispatcher->GetEnumController(name) : nullptr;
}

Controller::FloatParam* DSPFrame::GetFloatController(const String& name) {
    return heldPointer<Controller::FloatParam>(valueForKey(name));
}

Controller::BoolParam* DSPFrame::GetBoolController(const String& name) {
    return heldPointer<Controller::BoolParam>(valueForKey(name));
}

Controller::EnumParam* DSPFrame::GetEnumController(const String& name) {
    return heldPointer<Controller::EnumParam>(valueForKey(name));
}

} // namespace UI
