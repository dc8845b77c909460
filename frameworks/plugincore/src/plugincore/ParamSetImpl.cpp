/*
 * Clearing drops every entry, so host parameter indices restart at zero.
 */
#include "plugincore/ParamSetImpl.h"

namespace DSP {

ParamSetImpl::~ParamSetImpl() = default;

void ParamSetImpl::clear() {
    m_entries.clear();
}

} // namespace DSP
