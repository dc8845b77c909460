#pragma once

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <set>

namespace UI {

// Where the parameter panel learns the preset categories: every category
// name, and the category (if any) a parameter or an element's extra bytes
// is filed under in presets.
//
// User-interface thread only.
class PresetCategoryProvider {
public:
    virtual ~PresetCategoryProvider() = default;

    virtual std::set<String> categoryNames() const = 0;
    virtual checked_value<String> paramCategory(const String& elementId, const String& paramId) const = 0;
    virtual checked_value<String> extraBytesCategory(const String& elementId) const = 0;
};

} // namespace UI
