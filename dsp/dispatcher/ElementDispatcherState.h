#pragma once

#include "dsp/commands/DispatchTable.h"
#include "dsp/parameters/ElementParamHandle.h"
#include "dsp/parameters/ParamChangeContext.h"
#include "dsp/parameters/PendingParamRegistration.h"
#include "params/ControllerSet.h"

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <map>
#include <memory>
#include <vector>

namespace DSP {

// What an element dispatcher keeps about its parameters. The members go in
// reverse order: the registration lists first, then the dispatch table, the
// handles (and the implementations they share), and the controllers last.
//
// Threads: see ElementDispatcher. The two change tags are per side: the
// processing tag is touched only inside the processing lock, the control tag
// only on the control thread.
struct ElementDispatcherState {
    explicit ElementDispatcherState(DSPCommandMailbox* owner)
        : dispatchTable(owner) {}

    std::unique_ptr<Controller::ControllerSet> controllerSet;
    bool creatingControllerSet = false;
    ElementParamMap registeredParams;
    DispatchTable dispatchTable;
    std::vector<PendingParamRegistration> pendingRegistrations;
    std::map<String, unsigned> nameToIndex;
    bool registrationFinished = false;
    // The tag of the change whose callback runs now, per side.
    checked_value<ParamChangeContext> controlChangeTag;
    checked_value<ParamChangeContext> processingChangeTag;
    // What the last commit found wrong, in index order.
    std::vector<String> registrationProblems;
};

} // namespace DSP
