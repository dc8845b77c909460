#include "Canvas/UI/Native/windows/ModalLoop.h"

#include "platform/RunLoop.h"

namespace UI::Native {

namespace {

struct QuitState {
    bool requested = false;
    int exitCode = 0;
};

QuitState& quitState() {
    thread_local QuitState state;
    return state;
}

} // namespace

void ModalLoop::runUntil(const std::function<bool()>& done) {
    const std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::forCurrentThread();
    while (!done()) {
        const int due = loop->runDue();
        if (done())
            return;
        Platform::waitReadable(loop->descriptor(), due);
    }
}

int ModalLoop::runMain() {
    runUntil([] { return quitState().requested; });
    quitState().requested = false;
    return quitState().exitCode;
}

void ModalLoop::quit(int exitCode) {
    quitState().requested = true;
    quitState().exitCode = exitCode;
    // The loop may be waiting on its descriptor.
    Platform::RunLoop::forCurrentThread()->wake();
}

} // namespace UI::Native
