/*
 * Decides which monitor a rectangle belongs to and which work area goes with it.
 * monitorsInWorkArea builds the list from plain bounds and one desktop work area, and
 * monitorHolding picks an index from such a list, by shared area first and by distance when
 * nothing is shared. The last two functions ask the window system for its monitors and turn that
 * index into a work area, with the system's own as the answer when no monitor is listed.
 */
#include "platform/MonitorGeometry.h"

#include <algorithm>
#include <cstdint>

namespace Platform {

namespace {

// Edges in 64 bits: a rectangle from a saved setting may reach either end
// of the int32 range.
std::int64_t rightOf(const ScreenRect& rect) {
    // One past the last pixel. A negative width counts as zero, so this edge is never left of x.
    return std::int64_t(rect.x) + std::max(rect.width, 0);
}

std::int64_t bottomOf(const ScreenRect& rect) {
    return std::int64_t(rect.y) + std::max(rect.height, 0);
}

std::int64_t sharedPixels(const ScreenRect& a, const ScreenRect& b) {
    const std::int64_t width = std::min(rightOf(a), rightOf(b)) - std::max<std::int64_t>(a.x, b.x);
    const std::int64_t height = std::min(bottomOf(a), bottomOf(b)) - std::max<std::int64_t>(a.y, b.y);
    // Both signs are tested before multiplying: rectangles apart in both directions, by 10 and 20
    // pixels, would otherwise share 200.
    return width > 0 && height > 0 ? width * height : 0;
}

// The square of the distance between the closest pixels of the two; 0 when
// they touch or overlap. In floating point: two gaps across the whole int32
// range square to more than 64 bits hold.
double gapSquared(const ScreenRect& a, const ScreenRect& b) {
    // At most one difference is positive: with a spanning 0 to 100 and b starting at 150, dx is
    // 50; side by side it is 0.
    const auto dx = static_cast<double>(
        std::max<std::int64_t>({0, std::int64_t(b.x) - rightOf(a), std::int64_t(a.x) - rightOf(b)}));
    const auto dy = static_cast<double>(
        std::max<std::int64_t>({0, std::int64_t(b.y) - bottomOf(a), std::int64_t(a.y) - bottomOf(b)}));
    return dx * dx + dy * dy;
}

} // namespace

ScreenRect intersection(const ScreenRect& a, const ScreenRect& b) {
    const std::int64_t left = std::max<std::int64_t>(a.x, b.x);
    const std::int64_t top = std::max<std::int64_t>(a.y, b.y);
    const std::int64_t right = std::min(rightOf(a), rightOf(b));
    const std::int64_t bottom = std::min(bottomOf(a), bottomOf(b));
    if (right <= left || bottom <= top)
        return ScreenRect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), 0, 0};
    // The shared size is no larger than either input's, so it fits 32 bits again.
    return ScreenRect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                      static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top)};
}

std::vector<Monitor> monitorsInWorkArea(const std::vector<ScreenRect>& bounds, std::size_t primary,
                                        const ScreenRect& desktopWorkArea) {
    std::vector<Monitor> monitors;
    monitors.reserve(bounds.size());
    for (std::size_t i = 0; i < bounds.size(); ++i) {
        const ScreenRect shared = intersection(bounds[i], desktopWorkArea);
        // A monitor the work area does not reach keeps its full bounds, rather than getting an
        // empty work area.
        const bool usable = shared.width > 0 && shared.height > 0;
        monitors.push_back(Monitor{bounds[i], usable ? shared : bounds[i], i == primary});
    }
    return monitors;
}

std::optional<std::size_t> monitorHolding(const std::vector<Monitor>& monitors, const ScreenRect& rect) {
    if (monitors.empty())
        return std::nullopt;
    // An empty rectangle has no area to share, so its top-left pixel stands for it.
    const ScreenRect probe = rect.width > 0 && rect.height > 0 ? rect : ScreenRect{rect.x, rect.y, 1, 1};
    std::size_t best = 0;
    std::int64_t bestShared = 0;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const std::int64_t shared = sharedPixels(probe, monitors[i].bounds);
        // On a tie the earlier monitor stays: a window with 50 columns on each of two monitors
        // belongs to the first.
        if (shared > bestShared) {
            best = i;
            bestShared = shared;
        }
    }
    if (bestShared > 0)
        return best;
    // Nothing is shared, so best is still 0 and the search starts from that monitor's gap.
    double bestGap = gapSquared(probe, monitors[0].bounds);
    for (std::size_t i = 1; i < monitors.size(); ++i) {
        const double gap = gapSquared(probe, monitors[i].bounds);
        if (gap < bestGap) {
            best = i;
            bestGap = gap;
        }
    }
    return best;
}

ScreenRect workAreaHolding(WindowSystem& system, const ScreenRect& rect) {
    const std::vector<Monitor> monitors = system.monitors();
    const std::optional<std::size_t> holding = monitorHolding(monitors, rect);
    return holding ? monitors[*holding].workArea : system.workArea();
}

ScreenRect workAreaOfWindow(WindowSystem& system, WindowId window) {
    // No window, or one whose rectangle the system cannot give, leads to the primary monitor
    // below.
    const std::optional<ScreenRect> place = window ? system.screenRect(window) : std::nullopt;
    const std::vector<Monitor> monitors = system.monitors();
    if (monitors.empty())
        return system.workArea();
    if (place) {
        if (const std::optional<std::size_t> holding = monitorHolding(monitors, *place))
            return monitors[*holding].workArea;
    }
    const auto primary =
        std::find_if(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.primary; });
    // The first monitor stands in when none is marked primary.
    return primary != monitors.end() ? primary->workArea : monitors.front().workArea;
}

} // namespace Platform
