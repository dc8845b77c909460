/*
 * Brackets the wrapper's callback with two hooks, either of which may be null.
 */
#include "plugincore/HookCallWrapper.h"

#include "kvbase/util/ScopeExit.h"

std::int32_t HookCallWrapper::operator()(std::int32_t api, std::int32_t selector, std::int32_t context,
                                         void* userData, void* args) const {
    if (!callback)
        return kNotHandled;
    if (before)
        before(core, api, selector, context);
    // Runs after the answer is formed, or when the callback throws.
    Util::ScopeExit afterCall([this] {
        if (after)
            after(core);
    });
    return callback(api, selector, context, userData, args);
}
