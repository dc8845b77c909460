#include "plugincore/ParamSetBase.h"

namespace DSP {

namespace {

struct MatchesParam : boost::static_visitor<bool> {
    const Element* element;
    const String& name;

    MatchesParam(const Element* e, const String& n)
        : element(e)
        , name(n) {}

    template <typename T>
    bool operator()(const ElementParam<T>& handle) const {
        // An unbound handle names no element and no parameter, so it must
        // not match a null element with a null name.
        return handle.IsBound() && handle.Matches(element, name);
    }
};

} // namespace

ParamSetBase::~ParamSetBase() = default;

const ParamSetBase::Entries& ParamSetBase::params() const {
    return const_cast<ParamSetBase*>(this)->params();
}

checked_value<unsigned int> ParamSetBase::find(const Element* element, const String& name) const {
    const Entries& entries = params();
    const MatchesParam matches(element, name);
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (boost::apply_visitor(matches, entries[index].param)) {
            return checked_value<unsigned int>(static_cast<unsigned int>(index));
        }
    }
    return {};
}

} // namespace DSP
