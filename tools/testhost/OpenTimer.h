#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace TestHost {

// How long the editor took to open, each from just before its open call.
struct OpenTimings {
    // The open call (28/0) itself.
    double callMs = 0.0;
    // Until the window showed, on the display, the picture it settled on.
    double firstPaintMs = 0.0;
    // This thread's CPU time over the same span as firstPaintMs.
    double cpuMs = 0.0;
};

// Times the editor's open to its first paint as the display shows it. The
// library runs on the host's thread, so between two of its rounds nothing of
// it draws: after each round the timer stamps the clocks and then looks at
// what the window shows. The first paint is the round after which the window
// showed what it shows once the library is idle; a window that still
// changed later counts from its last change. Looking costs a read-back from
// the display; that cost is taken out of every later stamp.
//
// Threads: the host's one thread (the library's rounds run on it).
class OpenTimer {
public:
    // A hash of the pixels the window shows; none while it shows nothing
    // that can be read (not mapped yet).
    using Picture = std::function<std::optional<std::uint64_t>()>;
    // Milliseconds of wall time and of this thread's CPU time, each from any
    // fixed start.
    struct Clocks {
        std::function<double()> wallMs;
        std::function<double()> cpuMs;
    };
    static Clocks systemClocks();

    explicit OpenTimer(Picture picture, Clocks clocks = systemClocks());

    // Just before and just after the open call.
    void callStarting();
    void callEnded();
    // Once the window is known (the call may show its first picture
    // already), and after each round of the library's run loop.
    void roundEnded();
    // None before the call ended or while the window showed nothing.
    std::optional<OpenTimings> timings() const;

private:
    struct Stamp {
        double wallMs;
        double cpuMs;
        std::optional<std::uint64_t> picture;
    };

    Picture m_picture;
    Clocks m_clocks;
    double m_startWallMs = 0.0;
    double m_startCpuMs = 0.0;
    std::optional<double> m_callMs;
    double m_lookingWallMs = 0.0;
    double m_lookingCpuMs = 0.0;
    std::vector<Stamp> m_stamps;
};

} // namespace TestHost
