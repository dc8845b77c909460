#pragma once

#include "params/BoolParam.h"
#include "params/BoolParamMemory.h"
#include "params/GrabbedParamHandle.h"

#include "kvbase/util/SignalConnection.h"

#include <memory>

namespace Controller {

// A switch that outlives the controllers it stands for: it mirrors its
// target, the controller currently registered under its name, and falls
// back to a memory switch of its own while there is none (between the
// removal of an element and the registration of its successor, or after the
// target died). Values, default and identity come from the target; the
// range is its own (the range clamp reads it). Edits open a gesture on the
// target, so the target sees one bracket per edit of this parameter.
//
// Control thread only.
class PersistentBoolParam : public BoolParam {
public:
    explicit PersistentBoolParam(BoolParam* controller);
    ~PersistentBoolParam() override;

    // Mirrors the controller from now on; null moves to the fallback.
    void attach(BoolParam* controller);

    boost::any getIdentity() const override;
    void setStoredValue(bool value) override;
    bool getValue() const override;
    void beginEdit() override;
    void endEdit() override;
    bool getDefault() const override;

private:
    void onTargetDestroyed();

    std::unique_ptr<BoolParamMemory> fallback;
    BoolParam* target = nullptr;
    std::shared_ptr<GrabbedParamHandle<bool>> gesture;
    SignalConnection targetValueConnection;
    SignalConnection targetDestroyedConnection;
};

} // namespace Controller
