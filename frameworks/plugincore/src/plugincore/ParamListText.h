#pragma once

#include <cstdint>
#include <vector>

namespace DSP {

class DSPSetBase;

// The text behind the developer console's parameter dump: one line per
// session-saved parameter of every element of the set, in the set's key
// order and then name order, as "key: name", TAB, key, TAB, name, CR LF.
// Keys and names go in as they are (nothing is escaped). No terminating zero
// byte: the caller adds one before it makes a String of the bytes.
//
// Control thread, like every walk over the set's elements.
std::vector<std::uint8_t> paramListText(DSPSetBase& set);

} // namespace DSP
