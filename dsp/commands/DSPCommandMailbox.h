#pragma once

#include <memory>

namespace DSP {

class DSPCommand;

// What accepts commands for the processing side: every element is one
// (DSP::ElementImpl implements it), and the parameter dispatch entries hold
// their element through this interface.
//
// Threads: PostCommand on the control thread only.
class DSPCommandMailbox {
public:
    virtual ~DSPCommandMailbox() = default;

    // The mailbox takes the command over; it is executed on the processing
    // side (or at once, under the processing lock, when no audio is running),
    // handed back and deleted or posted again on the control side.
    virtual void PostCommand(std::unique_ptr<DSPCommand> command) = 0;

protected:
    DSPCommandMailbox() = default;
    DSPCommandMailbox(const DSPCommandMailbox&) = default;
    DSPCommandMailbox& operator=(const DSPCommandMailbox&) = default;
};

} // namespace DSP
