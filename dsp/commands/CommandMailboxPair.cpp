#include "dsp/commands/CommandMailboxPair.h"

#include "dsp/commands/CommandFifo.h"
#include "dsp/commands/DSPCommand.h"

#include <memory>

namespace DSP {

void CommandMailboxPair::Service() {
    DSPCommand* popped = nullptr;
    while (m_uiFifo->Pop(popped)) {
        std::unique_ptr<DSPCommand> command(popped);
        command->Settle();
        // A fixed Process FIFO that is full cannot take it back; then it is
        // deleted like a settled one rather than leaked.
        if (command->ShouldRepost() && m_processFifo->Push(command.get())) {
            command.release();
        }
    }
}

} // namespace DSP
