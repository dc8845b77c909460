#pragma once

#include "Canvas/UI/Window.h"

#include "kvbase/util/String.h"

#include <cstdint>
#include <vector>

namespace UI {

class PulseOverlayTimerClient;

// One slowly pulsing brightness that the buttons of a plug-in window follow
// together, so that their highlight overlays blink in step. The pulse is the
// window's animated value, moved by the frame's window animator in four
// phases of 500 ms: 1 fully on, 2 fading out, 3 fully off, 4 fading in. It
// runs while at least one client is registered and stops with the last.
//
// A client that joins while the pulse is fading out, off or fading in shows
// its overlay fully on until the next fade-out begins, and follows the
// shared value from then on. Clients are not owned: each removes itself
// before it dies. The timer is never shown; the main plug-in window makes it
// without a parent.
//
// User-interface thread only (the animator runs in the canvas tick).
class PulseOverlayTimer : public Window {
public:
    // The animator tag of the pulse's animations.
    static constexpr std::uint32_t kAnimationTag = 3214783;
    static constexpr std::uint32_t kPhaseMs = 500;

    PulseOverlayTimer(Frame& frame, Window* parent, const String& name);
    ~PulseOverlayTimer() override;

    // startDimmed: a first client starts the pulse fully off (phase 3)
    // rather than fully on (phase 1). A client already registered is left
    // as it is.
    void addClient(PulseOverlayTimerClient* client, bool startDimmed);
    void removeClient(PulseOverlayTimerClient* client);

    // What the client shows: 0 while stopped, fully on for a client that
    // joined late, else the shared pulse.
    std::uint8_t overlayAlpha(const PulseOverlayTimerClient* client) const;
    int clientPhase(const PulseOverlayTimerClient* client) const;

    int phase() const { return m_phase; }
    std::uint8_t alpha() const { return m_alpha; }
    bool hasClient(const PulseOverlayTimerClient* client) const;

    void notifyClients();

protected:
    void animatedValueChanged() override;

private:
    struct ClientRecord {
        PulseOverlayTimerClient* client = nullptr;
        bool joinedLate = false;
    };

    const ClientRecord* find(const PulseOverlayTimerClient* client) const;
    void setPhase(int phase);
    // Cancels the running phase without its completion.
    void stopPulse();
    void onPhaseFinished();

    std::vector<ClientRecord> m_clients;
    int m_phase = 0;
    std::uint8_t m_alpha = 0;
};

} // namespace UI
