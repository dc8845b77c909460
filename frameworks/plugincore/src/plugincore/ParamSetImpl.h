#pragma once

#include "plugincore/ParamSetBase.h"

namespace DSP {

// The framework's parameter set: a plain list of host parameter entries,
// empty until a product's set-up adds some.
//
// Threads: as DSP::ParamSetBase.
class ParamSetImpl : public ParamSetBase {
public:
    ParamSetImpl() = default;
    ~ParamSetImpl() override;

    using ParamSetBase::params;
    Entries& params() override { return m_entries; }
    void clear() override;

private:
    Entries m_entries;
};

} // namespace DSP
