#include "Canvas/UI/Widgets/common/PulseOverlayTimer.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Widgets/common/PulseOverlayTimerClient.h"
#include "Canvas/UI/WindowAnimator.h"

#include <algorithm>
#include <cmath>

namespace UI {

namespace {

// Per phase (1-4): the alpha it starts at, where it animates to, and the
// phase after it.
struct PulsePhase {
    std::uint8_t startAlpha;
    std::uint8_t endAlpha;
    int next;
};
constexpr PulsePhase kPulsePhases[] = {
    {255, 255, 2},
    {255, 0, 3},
    {0, 0, 4},
    {0, 255, 1},
};

const PulsePhase& pulsePhase(int phase) {
    return kPulsePhases[phase - 1];
}

} // namespace

PulseOverlayTimer::PulseOverlayTimer(Frame& frame, Window* parent, const String& name)
    : Window(frame, parent, name) {}

PulseOverlayTimer::~PulseOverlayTimer() {
    // No completion may reach a timer that is gone.
    stopPulse();
}

const PulseOverlayTimer::ClientRecord* PulseOverlayTimer::find(const PulseOverlayTimerClient* client) const {
    const auto it = std::find_if(m_clients.begin(), m_clients.end(),
                                 [&](const ClientRecord& r) { return r.client == client; });
    return it == m_clients.end() ? nullptr : &*it;
}

bool PulseOverlayTimer::hasClient(const PulseOverlayTimerClient* client) const {
    return find(client) != nullptr;
}

void PulseOverlayTimer::addClient(PulseOverlayTimerClient* client, bool startDimmed) {
    if (!client || hasClient(client))
        return;
    const bool first = m_clients.empty();
    const bool joinedLate = !first && (m_phase == 2 || m_phase == 3 || m_phase == 4);
    m_clients.push_back(ClientRecord{client, joinedLate});
    if (first)
        setPhase(startDimmed ? 3 : 1);
}

void PulseOverlayTimer::removeClient(PulseOverlayTimerClient* client) {
    const auto it = std::find_if(m_clients.begin(), m_clients.end(),
                                 [&](const ClientRecord& r) { return r.client == client; });
    if (it == m_clients.end())
        return;
    m_clients.erase(it);
    if (!m_clients.empty())
        return;
    stopPulse();
    m_phase = 0;
    m_alpha = 0;
}

void PulseOverlayTimer::stopPulse() {
    // Every animation of this window is a pulse phase (all under
    // kAnimationTag); removing them by window rather than by tag leaves the
    // pulse of another plug-in window's timer in the same frame alone.
    if (WindowAnimator* animator = frame().animations())
        animator->stopWindowAnimations(*this);
}

std::uint8_t PulseOverlayTimer::overlayAlpha(const PulseOverlayTimerClient* client) const {
    if (m_phase == 0)
        return 0;
    const ClientRecord* record = find(client);
    return record && record->joinedLate ? 255 : m_alpha;
}

int PulseOverlayTimer::clientPhase(const PulseOverlayTimerClient* client) const {
    if (m_phase == 0)
        return 0;
    const ClientRecord* record = find(client);
    return record && record->joinedLate ? 1 : m_phase;
}

void PulseOverlayTimer::notifyClients() {
    // A client may remove itself (or another) from its notification: walk a
    // copy and skip those that left.
    const std::vector<ClientRecord> clients = m_clients;
    for (const ClientRecord& record : clients) {
        const ClientRecord* current = find(record.client);
        if (!current)
            continue;
        if (current->joinedLate && m_phase != 0)
            current->client->pulseChanged(1, 255);
        else
            current->client->pulseChanged(m_phase, m_alpha);
    }
}

void PulseOverlayTimer::setPhase(int phase) {
    if (phase == m_phase || phase < 1 || phase > 4)
        return;
    m_phase = phase;
    const PulsePhase& row = pulsePhase(phase);
    m_alpha = row.startAlpha;
    if (phase == 2) {
        for (ClientRecord& record : m_clients)
            record.joinedLate = false;
    }
    if (WindowAnimator* animator = frame().animations()) {
        animator->animateValue(
            kAnimationTag, *this, kPhaseMs, row.startAlpha, row.endAlpha, {}, [this] { onPhaseFinished(); },
            true);
    }
    notifyClients();
}

void PulseOverlayTimer::onPhaseFinished() {
    if (m_phase == 0)
        return;
    setPhase(pulsePhase(m_phase).next);
}

void PulseOverlayTimer::animatedValueChanged() {
    // The animator also reports the end state of an animation it removes.
    if (m_phase == 0)
        return;
    m_alpha = static_cast<std::uint8_t>(std::clamp(std::lround(animationValue()), 0L, 255L));
    notifyClients();
}

} // namespace UI
