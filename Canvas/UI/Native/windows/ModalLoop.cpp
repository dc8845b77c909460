#include "Canvas/UI/Native/windows/ModalLoop.h"

#include "kvbase/util/InputWaitLocks.h"
#include "kvbase/util/ScopeExit.h"
#include "platform/RunLoop.h"
#include "platform/ThreadCancellation.h"

#include <climits>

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

struct Nesting {
    int depth = 0;
    // Loops deeper than this end; INT_MAX while no end is asked.
    int endDeeperThan = INT_MAX;
};

Nesting& nesting() {
    thread_local Nesting state;
    return state;
}

} // namespace

void ModalLoop::runUntil(const std::function<bool()>& done) {
    const std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::forCurrentThread();
    Nesting& state = nesting();
    const int depth = ++state.depth;
    const auto ended = [&state, depth] {
        return depth > state.endDeeperThan;
    };
    const Util::ScopeExit leave([&state] {
        // The end asked for is over once its outermost loop has returned.
        if (--state.depth <= state.endDeeperThan)
            state.endDeeperThan = INT_MAX;
    });
    while (!done() && !ended()) {
        const int due = loop->runDue();
        if (done() || ended())
            return;
        // Other threads' calls on the instances whose code runs this loop
        // get in while it waits for a person, and so does the host's
        // cancellation of this thread: the loop and the code that runs it
        // unwind from here.
        const Atomic::InputWaitLocks::Release released;
        const Platform::CancellationAllowed cancellable;
        Platform::waitReadable(loop->descriptor(), due);
    }
}

int ModalLoop::depth() {
    return nesting().depth;
}

void ModalLoop::endLoopsDeeperThan(int depth) {
    Nesting& state = nesting();
    if (depth < state.depth && depth < state.endDeeperThan)
        state.endDeeperThan = depth;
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
