#pragma once

#include "Canvas/UI/WindowAnimation.h"

#include "params/UI/Rect.h"

#include "kvbase/util/Trackable.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace UI {

class Frame;
class Window;

// The running window animations of one frame: a window's geometry or its
// animated value moving linearly over a number of milliseconds of the system
// tick count. The frame ticks it first in every frame tick and stops a
// window's animations when the window leaves the frame.
//
// An animation has an id (the smallest free one from 1), may wait for
// another id to finish before it starts, may carry a tag by which a group is
// removed, and may run a completion function when it ends or is stopped. The
// last tick of an animation lands exactly on its end state. Completion
// functions may start and stop animations; what they start is ticked from
// the next tick on.
//
// The force argument of the start operations is taken from every caller and
// changes nothing: animations are always on.
//
// User-interface thread only.
class WindowAnimator final : public Trackable {
public:
    using Completion = std::function<void()>;

    explicit WindowAnimator(Frame& frame);
    WindowAnimator(const WindowAnimator&) = delete;
    WindowAnimator& operator=(const WindowAnimator&) = delete;
    ~WindowAnimator();

    Frame& frame() const { return *m_frame; }

    // With a duration: places the window at `from` at once and answers the
    // new animation's id. With duration 0: places it at `to`, runs the
    // completion and answers 0. `after` 0 means no wait.
    std::uint32_t animateGeometry(checked_value<std::uint32_t> tag, Window& window, std::uint32_t durationMs,
                                  const Rect& from, const Rect& to, checked_value<std::uint32_t> after,
                                  Completion completion, bool force);
    // The same for the window's animated value.
    std::uint32_t animateValue(checked_value<std::uint32_t> tag, Window& window, std::uint32_t durationMs,
                               float from, float to, checked_value<std::uint32_t> after,
                               Completion completion, bool force);

    // Ends the animation where the last tick left its window and runs its
    // completion. The animations waiting for it start now, or, with
    // cancelWaiting, are removed (and those waiting for them) without their
    // completions. Id 0 does nothing.
    void stopAnimations(std::uint32_t id, bool cancelWaiting);
    // Removes the window's animations and those waiting for them, without
    // completions.
    void stopWindowAnimations(Window& window);
    // Removes the animations of exactly this tag (absent matches absent),
    // without completions; what waits for them keeps waiting.
    void removeTagged(checked_value<std::uint32_t> tag);

    // Advances every started animation and finishes those whose time is up.
    void tick();

    // The animation of an id, null when there is none; valid until the
    // animator next changes.
    const WindowAnimation* find(std::uint32_t id) const;
    bool isEmpty() const { return m_records.empty(); }

private:
    struct Record {
        WindowAnimation animation;
        // Unique over the animator's life: tells a record from a later one
        // that reused its id while a tick or a completion ran.
        std::uint64_t serial = 0;
    };

    static WindowAnimation record(checked_value<std::uint32_t> tag, Window& window, std::uint32_t durationMs,
                                  checked_value<std::uint32_t> after, Completion completion);
    // Places the window at the start and queues the animation, or, without
    // a duration, places it at the end and completes it at once.
    std::uint32_t start(WindowAnimation animation);
    std::uint32_t add(WindowAnimation animation);
    std::uint32_t freeId() const;
    // Runs the completion of the record that has this serial, then removes
    // it; the record may go while its completion runs.
    void complete(std::uint32_t id, std::uint64_t serial);
    void startWaitingFor(std::uint32_t id);
    void removeWaitingFor(std::uint32_t id);

    Frame* m_frame;
    std::map<std::uint32_t, Record> m_records;
    std::uint64_t m_nextSerial = 1;
};

} // namespace UI
