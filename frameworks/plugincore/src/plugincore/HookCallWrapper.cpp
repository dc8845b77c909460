#include "plugincore/HookCallWrapper.h"

std::int32_t HookCallWrapper::operator()(std::int32_t api, std::int32_t selector, std::int32_t context,
                                         void* userData, void* args) const {
    if (!callback)
        return kNotHandled;
    if (before)
        before(core, api, selector, context);
    struct After {
        const HookCallWrapper& wrapper;
        ~After() {
            if (wrapper.after)
                wrapper.after(wrapper.core);
        }
    } after{*this};
    return callback(api, selector, context, userData, args);
}
