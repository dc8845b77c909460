#pragma once

#include "dsp/set/DSPSetImpl.h"

#include <memory>

namespace DSP {

class ElementHost;
class MonitorElement;

// The product's DSP set: exactly one element, the DSP::MonitorElement named
// "Monitor". Every Prepare replaces it with a new element for the new rate
// and layout (the monitor element never reconfigures in place) and starts
// its connection to the companion editor; the element's persistent
// parameters stay the same objects across the replacement.
//
// Threads: construction, Prepare and destruction on the control thread while
// the plug-in core keeps audio away (under both of the instance's locks).
// currentElement may be called from the audio thread: only Prepare changes the
// element, and Prepare never runs during a block. The audio thread never holds
// a reference of its own: dropping the last one would end the element's
// ZeroMQ context there, which joins a thread.
class MonitorDSPSet : public DSPSetImpl {
public:
    explicit MonitorDSPSet(ElementHost* host);
    ~MonitorDSPSet() override;

    // A new "Monitor" element, then its start. When the element cannot be
    // built the set holds none, in its map or here (the exception passes
    // on); when it is built but cannot connect (start throws) it stays,
    // silent, in state 0.
    void Prepare(float sampleRate, unsigned channelConfig) override;

    // The current element; empty before the first Prepare or after a failed
    // one.
    std::shared_ptr<MonitorElement> monitorElement() const noexcept { return m_element; }
    MonitorElement* currentElement() const noexcept { return m_element.get(); }

private:
    std::shared_ptr<MonitorElement> m_element;
};

} // namespace DSP
