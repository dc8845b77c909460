/*
 * Keeps a process-wide table of functions that build design tools and runs one tool in a native
 * host window of its own. show() is the entry point: it builds host, frame and tool through make()
 * when there is no tool yet, and otherwise only raises and shows the host. The close box leads to
 * hide(), so the built tool survives being closed. The tool window lives in the host's frame, so
 * wherever both are dropped the tool goes first.
 */
#include "Canvas/UI/Design/DesignToolHost.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Design/DesignAid.h"
#include "Canvas/UI/Design/ToolWindowHost.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/HostWindow.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "Canvas/UI/PlatformSupport.h"
#include "Canvas/UI/Window.h"

#include <array>
#include <utility>

namespace UI {

namespace {

constexpr std::size_t kToolCount = 3;

// A function-local static is built on first use, so a maker can be registered during library start
// whatever the order of other static objects.
std::array<DesignToolHost::Maker, kToolCount>& toolMakers() {
    static std::array<DesignToolHost::Maker, kToolCount> makers;
    return makers;
}

// An unknown tool maps to kToolCount, one past the last slot, which callers must test before
// indexing.
std::size_t toolSlot(DesignTool tool) {
    const auto slot = static_cast<std::size_t>(tool);
    return slot < kToolCount ? slot : kToolCount;
}

} // namespace

void DesignToolHost::registerMaker(DesignTool tool, Maker maker) {
    const std::size_t slot = toolSlot(tool);
    if (slot < kToolCount)
        toolMakers()[slot] = std::move(maker);
}

String DesignToolHost::hostWindowName(DesignTool tool) {
    switch (tool) {
    case DesignTool::PropertyEditor:
        return String("Property Editor Host Window");
    case DesignTool::WindowMaker:
        return String("Window Maker Host Window");
    case DesignTool::WindowTree:
        return String("Window Tree Host Window");
    }
    return String("Design Tool Host Window");
}

Native::WindowHandle DesignToolHost::ownerWindowOf(const Canvas& canvas) {
    // The editor's frame usually sits inside the host application's window:
    // owned windows belong to the top-level one the window manager manages
    // (not to the manager's frame around it, which it keeps nothing above).
    const Native::WindowHandle window = canvas.mainFrame() ? canvas.mainFrame()->nativeWindow() : 0;
    return window ? Native::PlatformSupport::current().topLevelWindow(window) : 0;
}

DesignToolHost::DesignToolHost(DesignTool tool, DesignAid& aid)
    : m_tool(tool)
    , m_aid(&aid) {}

DesignToolHost::~DesignToolHost() {
    m_window.reset();
    m_host.reset();
}

// Stores nothing until the maker has returned a window, so on failure the members stay as they
// were and the new host is destroyed with the local pointer.
bool DesignToolHost::make() {
    const std::size_t slot = toolSlot(m_tool);
    const Maker maker = slot < kToolCount ? toolMakers()[slot] : Maker();
    if (!maker)
        return false;
    Canvas& canvas = m_aid->canvas();
    std::unique_ptr<Native::HostWindow> host = Native::PlatformSupport::current().createHostWindow(
        canvas, hostWindowName(m_tool), 0, canvas.configFile());
    Frame* frame = host ? host->frame() : nullptr;
    if (!frame)
        return false;
    frame->setDesignExcluded(true);
    Window* window = maker(*frame, *m_aid);
    if (!window)
        return false;
    // The tool goes before its frame, which goes with the host window.
    m_window.reset(window);
    m_host = std::move(host);
    if (!m_host->nativeWindow())
        openDefault();
    if (auto* native = dynamic_cast<Native::NativeHostWindow*>(m_host.get())) {
        // The veto keeps the native window alive; closeBoxPressed then merely hides it.
        native->closeRequested.connect([native] { native->vetoClose(); }, trackableInternals());
        native->closeRequested.connect([this] { closeBoxPressed(); }, trackableInternals());
    }
    return true;
}

void DesignToolHost::openDefault() {
    ToolWindowHost::open(*m_window, m_window->getName(), Rect(260, 559, 200, 599), {}, 0xFFBBBBBBu);
}

bool DesignToolHost::show() {
    // A tool whose window went with a lost connection to the display is
    // made again.
    if (m_host && !m_host->nativeWindow())
        m_window.reset();
    if (!m_window) {
        // The old host goes before make() creates another under the same window name.
        m_host.reset();
        if (!make())
            return false;
    }
    if (auto* native = dynamic_cast<Native::NativeHostWindow*>(m_host.get()))
        native->bringToFront(false, true);
    m_host->show(true);
    return true;
}

void DesignToolHost::hide() {
    if (m_host)
        m_host->hide();
}

bool DesignToolHost::isShown() const {
    return m_host && m_host->isVisible();
}

void DesignToolHost::closeBoxPressed() {
    hide();
    if (onClosed)
        onClosed();
}

} // namespace UI
