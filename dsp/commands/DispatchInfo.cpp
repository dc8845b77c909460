/*
 * Instantiates the dispatch record once for each type the header declares extern.
 */
#include "dsp/commands/DispatchInfo.h"

namespace DSP {

template class DispatchInfo<float>;
template class DispatchInfo<bool>;
template class DispatchInfo<unsigned int>;

} // namespace DSP
