#pragma once

namespace DSP {

class CommandFifo;

// A control-side handle on the two command FIFOs of one mailbox that has no
// element of its own: the "Process FIFO" towards the processing side and the
// "UI FIFO" back from it. The DSP set services the pairs its mailbox registry
// reports on every idle pass. The FIFOs are not owned.
//
// Threads: Service() on the control thread only.
class CommandMailboxPair {
public:
    CommandMailboxPair(CommandFifo& processFifo, CommandFifo& uiFifo) noexcept
        : m_processFifo(&processFifo)
        , m_uiFifo(&uiFifo) {}

    // Settles every command handed back in the UI FIFO: one that still wants
    // reposting goes back into the Process FIFO, any other is deleted. There
    // is no element here, so no host is told.
    void Service();

    CommandFifo& GetProcessFifo() const noexcept { return *m_processFifo; }
    CommandFifo& GetUIFifo() const noexcept { return *m_uiFifo; }

private:
    CommandFifo* m_processFifo;
    CommandFifo* m_uiFifo;
};

} // namespace DSP
