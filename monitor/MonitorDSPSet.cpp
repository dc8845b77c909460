#include "monitor/MonitorDSPSet.h"

#include "monitor/MonitorElement.h"

namespace DSP {

MonitorDSPSet::MonitorDSPSet(ElementHost* host)
    : DSPSetImpl(host) {}

MonitorDSPSet::~MonitorDSPSet() = default;

void MonitorDSPSet::Prepare(float sampleRate, unsigned channelConfig) {
    try {
        CreateElement(String(MonitorElement::kElementName), m_element, sampleRate, channelConfig);
    } catch (...) {
        // The previous element was built for another rate or layout: handed
        // this layout's buffers it could write past them, so the set keeps
        // no element and blocks play silence until a set-up succeeds.
        m_element.reset();
        throw;
    }
    if (m_element) {
        m_element->start();
    }
}

} // namespace DSP
