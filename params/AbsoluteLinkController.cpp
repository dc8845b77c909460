/*
 * Presents several parameters through proxies that can be edited as one while a switch is on. Each
 * proxy hands its edits back here, where they reach its own source or every source, as the switch
 * stands at that call; a source's change signal goes out again through its proxy. The handles of
 * open gestures share one list, which an end from any proxy empties.
 */
#include "params/AbsoluteLinkController.h"

#include <algorithm>
#include <utility>

namespace Controller {

template <typename ParamType>
AbsoluteLinkController<ParamType>::AbsoluteLinkController(ParamType* const* sourceList, std::size_t count,
                                                          BoolParam* switchParam)
    : Object("AbsoluteLinkController")
    , linkSwitch(switchParam) {
    if (sourceList)
        sources.assign(sourceList, sourceList + count);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        auto proxy = std::make_shared<LinkedParam<ParamType>>(
            sources[i], [this, i](ValueType value) { setValueFrom(i, value); }, [this, i] { begin(i); },
            [this] { end(); });
        LinkedParam<ParamType>* const raw = proxy.get();
        linkedParams.push_back(std::move(proxy));
        sources[i]->valueChanged->connectM(
            [raw](const ValueType&) { raw->valueChanged->emit(raw->getValue()); }, *raw);
    }
}

template <typename ParamType>
AbsoluteLinkController<ParamType>::~AbsoluteLinkController() {
    // Open gestures are released while the proxies and the source list still exist.
    end();
    linkedParams.clear();
    sources.clear();
}

template <typename ParamType>
LinkedParam<ParamType>* AbsoluteLinkController<ParamType>::getLinkedParam(unsigned int index) const {
    if (index >= linkedParams.size())
        return nullptr;
    return linkedParams[index].get();
}

template <typename ParamType>
bool AbsoluteLinkController<ParamType>::linked() const {
    // Without a switch the parameters stay independent.
    return linkSwitch && linkSwitch->getValue();
}

template <typename ParamType>
void AbsoluteLinkController<ParamType>::begin(std::size_t index) {
    if (!linked()) {
        gestureHandles.push_back(grabParam<ValueType>(sources[index]));
        return;
    }
    // With one of two sources editing, both are grabbed; with both editing, a further begin adds
    // no handles.
    const bool allEditing =
        std::all_of(sources.begin(), sources.end(), [](const ParamType* source) { return source->editing; });
    if (allEditing)
        return;
    for (ParamType* source : sources)
        gestureHandles.push_back(grabParam<ValueType>(source));
}

template <typename ParamType>
void AbsoluteLinkController<ParamType>::setValueFrom(std::size_t index, ValueType value) {
    if (!linked()) {
        sources[index]->setValue(value);
        return;
    }
    // The value is copied, not offset: sources at 0.2 and 0.7 both get 0.5 when either proxy is
    // set to 0.5.
    for (ParamType* source : sources)
        source->setValue(value);
}

template <typename ParamType>
void AbsoluteLinkController<ParamType>::end() {
    // Taken out first: a source's endEdit may come back here.
    std::vector<std::shared_ptr<GrabbedParamHandle<ValueType>>> handles = std::move(gestureHandles);
    // A moved-from vector's content is unspecified; cleared, it leaves a nested end nothing to
    // release.
    gestureHandles.clear();
    for (auto& handle : handles)
        handle.reset();
}

// The member bodies live in this .cpp, so another parameter type needs its own instantiation here.
template class AbsoluteLinkController<FloatParam>;

} // namespace Controller
