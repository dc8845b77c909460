/*
 * Moves windows and their animated values over time. The animate methods build a record, show its
 * start state and store it under a small id; tick then steps each started record by the time
 * elapsed and completes the finished ones. A record that names another in its after field stands
 * still until that one finishes or is stopped, which makes chains. Ids are reused, so a serial
 * beside each record tells an old one from its successor.
 */
#include "Canvas/UI/WindowAnimator.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Interpolation.h"
#include "Canvas/UI/Window.h"

#include "kvbase/util/Time.h"

#include <algorithm>
#include <utility>

namespace UI {

namespace {

void placeWindow(Window& window, const Rect& rect) {
    window.setGeometry(rect.left, rect.top, static_cast<int>(rect.width()), static_cast<int>(rect.height()));
}

void setAnimatedValue(Window& window, float value) {
    window.setAnimationValue(value);
    window.animatedValueChanged();
}

// Puts the window in the animation's start or end state.
void showState(const WindowAnimation& animation, bool atEnd) {
    Window& window = *animation.window;
    if (animation.channels & WindowAnimation::Geometry)
        placeWindow(window, atEnd ? animation.toRect : animation.fromRect);
    else
        setAnimatedValue(window, atEnd ? animation.toValue : animation.fromValue);
}

} // namespace

WindowAnimator::WindowAnimator(Frame& frame)
    : m_frame(&frame) {}

WindowAnimator::~WindowAnimator() = default;

std::uint32_t WindowAnimator::animateGeometry(checked_value<std::uint32_t> tag, Window& window,
                                              std::uint32_t durationMs, const Rect& from, const Rect& to,
                                              checked_value<std::uint32_t> after, Completion completion,
                                              bool /*force*/) {
    WindowAnimation animation = record(tag, window, durationMs, after, std::move(completion));
    animation.channels = WindowAnimation::Geometry;
    animation.fromRect = from;
    animation.toRect = to;
    return start(std::move(animation));
}

std::uint32_t WindowAnimator::animateValue(checked_value<std::uint32_t> tag, Window& window,
                                           std::uint32_t durationMs, float from, float to,
                                           checked_value<std::uint32_t> after, Completion completion,
                                           bool /*force*/) {
    WindowAnimation animation = record(tag, window, durationMs, after, std::move(completion));
    animation.channels = WindowAnimation::Value;
    animation.fromValue = from;
    animation.toValue = to;
    return start(std::move(animation));
}

WindowAnimation WindowAnimator::record(checked_value<std::uint32_t> tag, Window& window,
                                       std::uint32_t durationMs, checked_value<std::uint32_t> after,
                                       Completion completion) {
    WindowAnimation animation;
    animation.tag = tag;
    // A present 0 becomes absent, so the 0 that start answers for an immediate animation can be
    // passed on as after, and the follower runs at once.
    animation.after = after.valid && after.value != 0 ? after : checked_value<std::uint32_t>();
    animation.duration = durationMs;
    animation.window = &window;
    animation.completion = std::move(completion);
    return animation;
}

std::uint32_t WindowAnimator::start(WindowAnimation animation) {
    // Without a duration nothing is stored: the end state and the completion come before the
    // return, and the answer is 0, which freeId never hands out.
    if (animation.duration == 0) {
        showState(animation, true);
        if (animation.completion)
            animation.completion();
        return 0;
    }
    // A waiting animation shows its start state already now; its start time is provisional until
    // startWaitingFor replaces it.
    showState(animation, false);
    animation.start = Util::tickCount();
    return add(std::move(animation));
}

std::uint32_t WindowAnimator::add(WindowAnimation animation) {
    const std::uint32_t id = freeId();
    m_records.emplace(id, Record{std::move(animation), m_nextSerial++});
    m_frame->canvas().wakeTick();
    return id;
}

// Answers the lowest unused id, counting along the ascending keys until one is skipped: with 1, 2
// and 4 in use it answers 3.
std::uint32_t WindowAnimator::freeId() const {
    std::uint32_t id = 1;
    for (const auto& entry : m_records) {
        if (entry.first != id)
            break;
        ++id;
    }
    return id;
}

// The window stays where its last step put it, but the completion still runs. Followers are
// started or dropped first, so the completion finds them settled.
void WindowAnimator::stopAnimations(std::uint32_t id, bool cancelWaiting) {
    if (id == 0)
        return;
    if (cancelWaiting)
        removeWaitingFor(id);
    else
        startWaitingFor(id);
    const auto it = m_records.find(id);
    if (it != m_records.end())
        complete(id, it->second.serial);
}

// Completions of the removed records don't run. The ids are collected first because
// removeWaitingFor erases too and could invalidate this loop's iterator; it also drops followers
// on other windows.
void WindowAnimator::stopWindowAnimations(Window& window) {
    std::vector<std::uint32_t> removed;
    for (auto it = m_records.begin(); it != m_records.end();) {
        if (it->second.animation.window == &window) {
            removed.push_back(it->first);
            it = m_records.erase(it);
        } else {
            ++it;
        }
    }
    for (std::uint32_t id : removed)
        removeWaitingFor(id);
}

// Completions are discarded unrun and the windows stay as they are.
void WindowAnimator::removeTagged(checked_value<std::uint32_t> tag) {
    std::erase_if(m_records, [&](const auto& entry) { return entry.second.animation.tag == tag; });
}

const WindowAnimation* WindowAnimator::find(std::uint32_t id) const {
    const auto it = m_records.find(id);
    return it == m_records.end() ? nullptr : &it->second.animation;
}

// Releases direct followers only; those further down the chain keep waiting for their own
// predecessor. Resetting the start keeps the time spent waiting out of the duration.
void WindowAnimator::startWaitingFor(std::uint32_t id) {
    const std::uint32_t now = Util::tickCount();
    for (auto& entry : m_records) {
        WindowAnimation& animation = entry.second.animation;
        if (animation.after.valid && animation.after.value == id) {
            animation.after = {};
            animation.start = now;
        }
    }
}

void WindowAnimator::removeWaitingFor(std::uint32_t id) {
    // A worklist rather than recursion: a chain of waiting animations may be
    // long.
    std::vector<std::uint32_t> awaited{id};
    // With 2 waiting for 1 and 3 for 2, taking 1 erases 2 and queues it, and the next round erases
    // 3. No completion runs.
    while (!awaited.empty()) {
        const std::uint32_t gone = awaited.back();
        awaited.pop_back();
        for (auto it = m_records.begin(); it != m_records.end();) {
            const checked_value<std::uint32_t>& after = it->second.animation.after;
            if (after.valid && after.value == gone) {
                awaited.push_back(it->first);
                it = m_records.erase(it);
            } else {
                ++it;
            }
        }
    }
}

void WindowAnimator::complete(std::uint32_t id, std::uint64_t serial) {
    auto it = m_records.find(id);
    if (it == m_records.end() || it->second.serial != serial)
        return;
    // Taken out first: the completion may stop this very animation, which
    // must not destroy the function while it runs.
    Completion completion = std::exchange(it->second.animation.completion, nullptr);
    if (completion)
        completion();
    // The completion may have stopped this id and started a new animation that got the same one.
    // The serial then differs and the new record is kept.
    it = m_records.find(id);
    if (it != m_records.end() && it->second.serial == serial)
        m_records.erase(it);
}

void WindowAnimator::tick() {
    if (m_records.empty())
        return;
    // One reading serves the whole pass, so animations with the same start stay in step.
    const std::uint32_t now = Util::tickCount();

    // Windows run code when they move, which may start, stop or remove
    // animations: the pass works on ids and serials, and looks each record
    // up afresh.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> due;
    due.reserve(m_records.size());
    for (const auto& entry : m_records)
        due.emplace_back(entry.first, entry.second.serial);

    std::vector<std::pair<std::uint32_t, std::uint64_t>> finished;
    for (const auto& [id, serial] : due) {
        const auto it = m_records.find(id);
        if (it == m_records.end() || it->second.serial != serial)
            continue;
        const WindowAnimation& animation = it->second.animation;
        // Start-relative times keep the float arithmetic small whatever the
        // tick count, and the unsigned difference survives its wrap.
        const std::uint32_t elapsed = now - animation.start;
        // A record released during this pass can start later than now: with now 1000 and start
        // 1003 the difference wraps and reads as -3, so it is left for a later tick.
        if (animation.isWaiting() || static_cast<std::int32_t>(elapsed) < 0)
            continue;
        if (elapsed >= animation.duration)
            finished.emplace_back(id, serial);
        // Never below elapsed, so that the last step lands on the end state.
        const std::uint32_t span = std::max(animation.duration, elapsed);
        // With duration 200, 250 elapsed gives span 250 and a fraction of 1. The record is read in
        // full before the window is touched, as the window's code may erase it.
        Window& window = *animation.window;
        if (animation.channels & WindowAnimation::Geometry) {
            const Rect rect = lerpRect(static_cast<std::int32_t>(elapsed), 0, static_cast<std::int32_t>(span),
                                       animation.fromRect, animation.toRect);
            placeWindow(window, rect);
        } else if (animation.channels & WindowAnimation::Value) {
            const float value =
                span == 0 ? animation.fromValue
                          : animation.fromValue + static_cast<float>(elapsed) / static_cast<float>(span) *
                                                      (animation.toValue - animation.fromValue);
            setAnimatedValue(window, value);
        }
    }

    // Completions run only once the stepping loop is over, so none of them sees a frame that is
    // half advanced. Followers are released first and take their first step in a later tick.
    for (const auto& [id, serial] : finished) {
        const auto it = m_records.find(id);
        if (it == m_records.end() || it->second.serial != serial)
            continue;
        startWaitingFor(id);
        complete(id, serial);
    }
}

} // namespace UI
