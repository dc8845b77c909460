#pragma once

#include "kvbase/util/String.h"

namespace Util {
class ConfigFile;
}

namespace DSP {

class Element;

// Element parameters registered to be saved in the settings store (serialization
// type 1) live there as values named "Params.<prefix>.<type>.<name>", where
// the prefix is the element's key in its DSP set and the type is "Float",
// "Bool" or "Enum"; every "/" and "\" of the name becomes "-", so the name
// never reaches into a subkey. Parameters of any other serialization type are
// never touched.
//
// Control thread only; no lock of their own. Store failures are not
// reported: a missing or unreadable value loads as the parameter's default,
// a failed write leaves the stored value as it was.

// The value name of a parameter. The arguments are substituted one after
// another, so a marker such as "%4" inside the prefix takes part in the
// later substitutions.
String ConfigParamKey(const String& prefix, const String& typeName, const String& paramName);

// Sets every such parameter to its stored value (clamped to its range), or
// to its default when nothing usable is stored, as a control-side change.
void LoadConfigParams(const String& prefix, Element& element, Util::ConfigFile& config);

// Writes every such parameter's control-side value.
void SaveConfigParams(const String& prefix, Element& element, Util::ConfigFile& config);

} // namespace DSP
