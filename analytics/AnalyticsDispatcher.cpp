/*
 * Gives the abstract dispatcher's virtual destructor its single out-of-line definition.
 */
#include "analytics/AnalyticsDispatcher.h"

namespace Analytics {

AnalyticsDispatcher::~AnalyticsDispatcher() = default;

} // namespace Analytics
