#pragma once

#include "params/FloatParam.h"
#include "params/FloatParamMemory.h"
#include "params/GrabbedParamHandle.h"

#include "kvbase/util/SignalConnection.h"

#include <memory>

namespace Controller {

// A level that outlives the controllers it stands for: it mirrors its
// target, the controller currently registered under its name, and falls
// back to a memory level of its own while there is none. Value, range,
// default, units, flag and identity all come from the target; the own range
// and default only feed the signals. Edits open a gesture on the target.
//
// Control thread only.
class PersistentFloatParam : public FloatParam {
public:
    explicit PersistentFloatParam(FloatParam* controller);
    ~PersistentFloatParam() override;

    // Mirrors the controller from now on; null moves to the fallback.
    void attach(FloatParam* controller);

    boost::any getIdentity() const override;
    void setStoredValue(float value) override;
    float getValue() const override;
    void beginEdit() override;
    void endEdit() override;
    value_range<float> getRange() const override;
    float getDefault() const override;
    String getUnits() const override;
    bool getFlag() const override;

private:
    void onTargetDestroyed();

    std::unique_ptr<FloatParamMemory> fallback;
    FloatParam* target = nullptr;
    std::shared_ptr<GrabbedParamHandle<float>> gesture;
    SignalConnection targetValueConnection;
    SignalConnection targetRangeConnection;
    SignalConnection targetDestroyedConnection;
};

} // namespace Controller
