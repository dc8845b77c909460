#include "console/ParamPanelWindow.h"

#include "console/ConsoleCommandDelegate.h"
#include "console/ParamPanel.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "Canvas/UI/PlatformSupport.h"

#include "kvbase/util/ConfigFile.h"

namespace ConsoleCommand {

ParamPanelWindow::ParamPanelWindow(Delegate& delegate)
    : m_delegate(delegate) {}

ParamPanelWindow::~ParamPanelWindow() {
    m_panel.reset();
    m_host.reset();
}

bool ParamPanelWindow::build() {
    UI::Frame& owner = m_delegate.frame();
    Util::ConfigFile& settings = m_delegate.configFile();
    // The delegate's store outlives this window; the host window only
    // borrows it.
    std::shared_ptr<Util::ConfigFile> borrowed(&settings, [](Util::ConfigFile*) {});
    std::unique_ptr<UI::Native::HostWindow> host = UI::Native::PlatformSupport::current().createHostWindow(
        owner.canvas(), kHostWindowName, 0, std::move(borrowed));
    UI::Frame* frame = host ? host->frame() : nullptr;
    if (!frame)
        return false;
    m_panel.reset();
    m_host = std::move(host);
    // This object deletes the panel, before the frame goes.
    m_panel.reset(new UI::ParamPanel(*frame, nullptr, m_delegate.dspSet(), m_delegate.paramSet(), &settings));
    frame->setModalOverlay(m_panel.get());
    m_host->setMinimumClientSize(680, 400);
    frame->setPaintingEnabled(true);
    return true;
}

void ParamPanelWindow::toggle() {
    if (!m_host && !build())
        return;
    if (m_host->nativeWindow()) {
        // The geometry is saved as the native window goes; the panel stays.
        if (auto* native = dynamic_cast<UI::Native::NativeHostWindow*>(m_host.get()))
            native->destroyNativeWindow();
        else
            m_host->close();
        return;
    }
    // Owned by the editor's top-level window (the host's, when the editor
    // is embedded), which the window manager keeps it above.
    const UI::Native::WindowHandle editor = m_delegate.frame().nativeWindow();
    const UI::Native::WindowHandle owner =
        editor ? UI::Native::PlatformSupport::current().topLevelWindow(editor) : 0;
    m_host->createWithSavedGeometry(owner, 0, kTitle,
                                    UI::Rect(100, 949, 100, 699), false, true, m_style, false, true);
}

} // namespace ConsoleCommand
