#pragma once

#include <cstdint>

namespace UI::Native {

// The result codes of the native layer's object interfaces (accessibility,
// data transfer), with the values the system interfaces they mirror use, so
// that a bridge to a real client needs no translation.
enum HResult : std::int32_t {
    S_OK = 0,
    S_FALSE = 1,
    E_NOTIMPL = static_cast<std::int32_t>(0x80004001u),
    E_NOINTERFACE = static_cast<std::int32_t>(0x80004002u),
    E_POINTER = static_cast<std::int32_t>(0x80004003u),
    E_FAIL = static_cast<std::int32_t>(0x80004005u),
    E_INVALIDARG = static_cast<std::int32_t>(0x80070057u),
    E_OUTOFMEMORY = static_cast<std::int32_t>(0x8007000Eu),
    DV_E_FORMATETC = static_cast<std::int32_t>(0x80040064u),
    OLE_E_ADVISENOTSUPPORTED = static_cast<std::int32_t>(0x80040003u),
    DISP_E_MEMBERNOTFOUND = static_cast<std::int32_t>(0x80020003u),
};

} // namespace UI::Native
