/*
 * Reads a scale factor out of X resource text and finds the refresh rate of the output under a
 * screen point. The scale falls back to 1.0 whenever the text gives no usable number. For the
 * rate, refreshRateAt looks for an active CRTC that covers the point, finds its mode by id and
 * leaves the arithmetic to modeRefreshRate.
 */
#include "platform/linux/x11/DisplayFacts.h"

#include <X11/Xresource.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>

namespace Platform::X11 {

namespace {

constexpr double kBaseDpi = 96.0;
constexpr double kLowestDpi = 24.0;
constexpr double kHighestDpi = 960.0;

} // namespace

float scaleFromResources(const char* resources) {
    if (!resources || !*resources)
        return 1.0f;
    {
        // Xrm's own tables are set up once for the process.
        static std::once_flag once;
        std::call_once(once, [] { XrmInitialize(); });
    }
    XrmDatabase database = XrmGetStringDatabase(resources);
    if (!database)
        return 1.0f;
    char* type = nullptr;
    XrmValue value{};
    double dpi = 0.0;
    bool found = false;
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr && value.size > 0) {
        // The number as written, whatever the host's locale says about
        // decimal separators; trailing blanks are allowed.
        const char* begin = value.addr;
        const char* end = begin + std::strlen(begin);
        // std::from_chars does not skip leading blanks itself.
        while (begin < end && (*begin == ' ' || *begin == '\t'))
            ++begin;
        const auto [last, error] = std::from_chars(begin, end, dpi);
        found = error == std::errc() && last != begin;
        // Anything but blanks after the number rejects the entry: "144 " gives 144 / 96 = 1.5,
        // "144dpi" gives 1.0.
        for (const char* rest = last; found && rest < end; ++rest)
            found = *rest == ' ' || *rest == '\t';
    }
    // The value's text belongs to the database, so it is parsed before this call.
    XrmDestroyDatabase(database);
    // std::from_chars also accepts "nan", which would slip through both range comparisons.
    if (!found || !std::isfinite(dpi) || dpi < kLowestDpi || dpi > kHighestDpi)
        return 1.0f;
    return static_cast<float>(dpi / kBaseDpi);
}

std::optional<std::uint32_t> modeRefreshRate(const XRRModeInfo& mode) {
    if (mode.dotClock == 0 || mode.hTotal == 0 || mode.vTotal == 0)
        return std::nullopt;
    double lines = static_cast<double>(mode.vTotal);
    if (mode.modeFlags & RR_DoubleScan)
        lines *= 2.0;
    if (mode.modeFlags & RR_Interlace)
        lines /= 2.0;
    // A clock of 148500000 with totals of 2200 by 1125 gives 60. Interlaced at 74250000, the lines
    // halve to 562.5 and the rate is again 60.
    const double rate = static_cast<double>(mode.dotClock) / (static_cast<double>(mode.hTotal) * lines);
    // The lower bound keeps the rounded result from being 0.
    if (!std::isfinite(rate) || rate < 0.5 || rate > 100000.0)
        return std::nullopt;
    return static_cast<std::uint32_t>(std::lround(rate));
}

std::optional<std::uint32_t> refreshRateAt(Display* display, ::Window root, int x, int y) {
    int event = 0;
    int error = 0;
    if (!display || !XRRQueryExtension(display, &event, &error))
        return std::nullopt;
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (!resources)
        return std::nullopt;
    std::optional<std::uint32_t> rate;
    // The search goes on past a CRTC that covers the point but gives no rate, since mirrored
    // outputs can share it.
    for (int c = 0; c < resources->ncrtc && !rate; ++c) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[c]);
        if (!crtc)
            continue;
        // The right and bottom edges are exclusive: a CRTC at 0 with width 1920 holds x = 1919,
        // and 1920 belongs to its neighbour.
        const bool holds = crtc->mode != None && x >= crtc->x && y >= crtc->y &&
                           x < crtc->x + static_cast<int>(crtc->width) &&
                           y < crtc->y + static_cast<int>(crtc->height);
        if (holds) {
            for (int m = 0; m < resources->nmode; ++m) {
                if (resources->modes[m].id == crtc->mode) {
                    rate = modeRefreshRate(resources->modes[m]);
                    break;
                }
            }
        }
        XRRFreeCrtcInfo(crtc);
    }
    XRRFreeScreenResources(resources);
    return rate;
}

} // namespace Platform::X11
