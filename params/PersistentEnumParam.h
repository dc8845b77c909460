#pragma once

#include "params/EnumParam.h"
#include "params/EnumParamMemory.h"
#include "params/GrabbedParamHandle.h"

#include "kvbase/util/SignalConnection.h"

#include <memory>

namespace Controller {

// A choice that outlives the controllers it stands for: it mirrors its
// target, the controller currently registered under its name, and falls
// back to a memory choice of its own while there is none. Value, range,
// default, names and identity all come from the target; the own range and
// default only feed the signals. Edits open a gesture on the target.
//
// Control thread only.
class PersistentEnumParam : public EnumParam {
public:
    explicit PersistentEnumParam(EnumParam* controller);
    ~PersistentEnumParam() override;

    // Mirrors the controller from now on; null moves to the fallback.
    void attach(EnumParam* controller);

    boost::any getIdentity() const override;
    void setStoredValue(unsigned int value) override;
    unsigned int getValue() const override;
    void beginEdit() override;
    void endEdit() override;
    value_range<unsigned int> getRange() const override;
    unsigned int getDefault() const override;
    String getValueName(unsigned int index) const override;

private:
    void makeFallback();
    void onTargetDestroyed();

    EnumParam* target = nullptr;
    std::shared_ptr<GrabbedParamHandle<unsigned int>> gesture;
    std::unique_ptr<EnumParamMemory> fallback;
    SignalConnection targetValueConnection;
    SignalConnection targetRangeConnection;
    SignalConnection targetDestroyedConnection;
};

} // namespace Controller
