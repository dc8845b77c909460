/*
 * Connects an editor frame to its plug-in: it finds the parameters under the mouse and reports
 * mouse events on them, and it looks up controllers by element or by name. A mouse event first
 * passes the test for the command gesture; otherwise the windows at the point are searched for
 * parameters, and the bindings of those go to the plug-in. The lookups give null instead of
 * throwing when something isn't found or has another type.
 */
#include "plugincore/DSPFrame.h"

#include "Canvas/UI/FunctionWindowVisitor.h"
#include "Canvas/UI/PlatformSupport.h"
#include "Canvas/UI/Window.h"
#include "dsp/element/Element.h"
#include "dsp/set/DSPSetBase.h"
#include "params/BoolParam.h"
#include "params/ControllerSet.h"
#include "params/EnumParam.h"
#include "params/FloatParam.h"
#include "plugincore/Plugin.h"

#include <boost/any.hpp>

#include <optional>

namespace UI {

namespace {

constexpr std::uint32_t kCtrlShift = 0x08 | 0x10;
// The developer's corner: frame points 0 to 19 on both axes.
constexpr int kCommandCornerSize = 20;

bool isDoubleClick(std::int32_t kind) {
    return kind == 2 || kind == 5;
}

bool inCommandCorner(Point point) {
    return point.x >= 0 && point.x < kCommandCornerSize && point.y >= 0 && point.y < kCommandCornerSize;
}

// The pointer form of any_cast gives null on a mismatch instead of throwing. The value must hold
// exactly a T*: a pointer to a base or derived class doesn't match, and an empty value gives null
// too.
template <typename T>
T* heldPointer(const boost::any& value) {
    if (const auto* held = boost::any_cast<T*>(&value))
        return *held;
    return nullptr;
}

template <typename Param>
std::optional<DSPFrame::Binding> bindingOf(const Param& param) {
    const boost::any identity = param.getIdentity();
    // The binding is copied out because identity is local to this call; an identity of any other
    // type counts as no binding.
    if (const auto* binding = boost::any_cast<DSPFrame::Binding>(&identity))
        return *binding;
    return std::nullopt;
}

// Only the first kind the object is counts: a float parameter bound to
// nothing is skipped, whatever else it might be.
std::optional<DSPFrame::Binding> bindingOf(Object* object) {
    // A null object fails every dynamic_cast and so ends as "no binding".
    if (const auto* param = dynamic_cast<Controller::FloatParam*>(object))
        return bindingOf(*param);
    if (const auto* param = dynamic_cast<Controller::EnumParam*>(object))
        return bindingOf(*param);
    if (const auto* param = dynamic_cast<Controller::BoolParam*>(object))
        return bindingOf(*param);
    return std::nullopt;
}

} // namespace

// The frame keeps the addresses of the plug-in, its set and its settings without owning them, so
// they must outlive its use of them.
DSPFrame::DSPFrame(Canvas& canvas, Point origin, const String& name, const Rect& rect, Plugin& plugin)
    : ControllerSetFrame(canvas, origin, name, rect)
    , m_plugin(&plugin)
    , m_dspSet(&plugin.dspSet())
    , m_settings(&plugin.settings())
    , m_sampleRate(plugin.sampleRate())
    , m_channelCount(plugin.channelCount())
    , m_channelConfiguration(plugin.channelConfiguration()) {}

DSPFrame::~DSPFrame() = default;

std::vector<DSPFrame::Binding> DSPFrame::controllersAt(Point point) {
    Window::ParamList params;
    FunctionWindowVisitor visitor([&](Window& window) {
        // Windows expect points relative to their own origin: frame point (110, 45) in a window at
        // (100, 40) becomes (10, 5).
        const Point local{point.x - window.framePosition().x, point.y - window.framePosition().y};
        const Window::ParamList found = window.paramListAt(local);
        params.insert(params.end(), found.begin(), found.end());
        // The search ends at the first window that offers any parameter, bound or not. If none of
        // that window's parameters has a binding, the result is empty and later windows aren't
        // asked.
        return params.empty() ? WindowVisitor::Continue : WindowVisitor::Stop;
    });
    visitWindowsAt(point, visitor);

    std::vector<Binding> bindings;
    for (Object* param : params) {
        // Parameters without a binding are left out; the others keep the order in which the window
        // listed them.
        if (std::optional<Binding> binding = bindingOf(param))
            bindings.push_back(std::move(*binding));
    }
    return bindings;
}

bool DSPFrame::preDispatchMouse(std::int32_t kind, Point point, std::uint32_t flags, std::int32_t) {
    // The whole mask is compared, so both flag bits must be set; the Alt key isn't taken from
    // flags but asked of the platform.
    if (isDoubleClick(kind) && (flags & kCtrlShift) == kCtrlShift &&
        Native::PlatformSupport::current().isAltKeyDown() && inCommandCorner(point)) {
        // The gesture returns true even when no handler is set, so it never reaches the parameters
        // below the corner.
        if (m_commandEntry)
            m_commandEntry();
        return true;
    }
    const std::vector<Binding> bindings = controllersAt(point);
    // With nothing bound under the point, the plug-in isn't told of the event.
    if (bindings.empty())
        return false;
    // The wrapper may close the editor, and this frame with it: nothing of
    // the frame is touched after the report.
    return m_plugin->reportParameterMouseEvent(kind, flags, bindings);
}

Controller::ControllerSet* DSPFrame::elementControllers(const String& elementKey, const String& elementKey2) {
    // The element is found by its key and must also carry the name given as elementKey2; an
    // element under the right key with another name counts as not found.
    const std::shared_ptr<DSP::Element> element = m_dspSet->FindElement(elementKey);
    if (!element || element->GetName() != elementKey2)
        return nullptr;
    // The set keeps the element, and the element its controllers.
    return element->GetControllerSet();
}

// Null when the element is missing or misnamed or has no controller set; otherwise the answer is
// whatever the set gives for the name. The bool and enum lookups below work the same way.
Controller::FloatParam* DSPFrame::elementFloatController(const String& elementKey, const String& elementKey2,
                                                         const String& name) {
    Controller::ControllerSet* controllers = elementControllers(elementKey, elementKey2);
    return controllers ? controllers->GetFloatController(name) : nullptr;
}

Controller::BoolParam* DSPFrame::elementBoolController(const String& elementKey, const String& elementKey2,
                                                       const String& name) {
    Controller::ControllerSet* controllers = elementControllers(elementKey, elementKey2);
    return controllers ? controllers->GetBoolController(name) : nullptr;
}

Controller::EnumParam* DSPFrame::elementEnumController(const String& elementKey, const String& elementKey2,
                                                       const String& name) {
    Controller::ControllerSet* controllers = elementControllers(elementKey, elementKey2);
    return controllers ? controllers->GetEnumController(name) : nullptr;
}

// Unlike the element lookups, this asks the frame's own valueForKey. A name whose value holds a
// BoolParam pointer gives null here, since the stored type must match the one asked for.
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
