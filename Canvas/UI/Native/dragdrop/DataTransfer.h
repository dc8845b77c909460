#pragma once

#include "Canvas/UI/Native/accessibility/HResult.h"
#include "kvbase/util/String.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace UI::Native {

// The vocabulary of the drag-and-drop objects: formats, storage media and
// the result codes their operations answer, with the values the system's
// data-transfer interfaces use.
namespace DataResult {
constexpr HResult Ok = S_OK;
constexpr HResult False = S_FALSE;
constexpr HResult NotImplemented = E_NOTIMPL;
constexpr HResult Pointer = E_POINTER;
constexpr HResult Fail = E_FAIL;
constexpr HResult OutOfMemory = E_OUTOFMEMORY;
constexpr HResult InvalidArgument = E_INVALIDARG;
constexpr HResult BadFormat = DV_E_FORMATETC;
constexpr HResult AdviseNotSupported = OLE_E_ADVISENOTSUPPORTED;
} // namespace DataResult

// Effect bits, shared by the toolkit and the window system.
namespace DropEffect {
constexpr std::uint32_t None = 0;
constexpr std::uint32_t Copy = 1;
constexpr std::uint32_t Move = 2;
constexpr std::uint32_t Link = 4;
constexpr std::uint32_t All = Copy | Move | Link;
} // namespace DropEffect

// Clipboard format ids of the built-in names.
constexpr std::uint32_t kUnicodeTextFormat = 13;
constexpr std::uint32_t kFileListFormat = 15;
// Registered names get ids from here up.
constexpr std::uint32_t kFirstRegisteredFormat = 0xC000;
// Every registered name starts with this.
inline constexpr const char* kFormatRegistrationPrefix = "com.quorlan.datatypes.";

// Storage kinds (bits) and the one aspect the toolkit uses.
constexpr std::uint32_t kStorageGlobalMemory = 1;
constexpr std::uint32_t kStorageStream = 4;
constexpr std::uint32_t kStorageStorage = 8;
constexpr std::uint32_t kAspectContent = 1;

// The largest data block read from a drag: bigger ones are refused.
constexpr std::uint64_t kMaxTransferBytes = 64u << 20;

struct FormatEtc {
    std::uint32_t format = 0;
    // The target-device record, when there is one: a copy travels with
    // every copy of the format.
    std::optional<std::vector<std::uint8_t>> targetDevice;
    std::uint32_t aspect = kAspectContent;
    std::int32_t index = -1;
    std::uint32_t storage = kStorageGlobalMemory;
};

// A memory block; null stands for the block that could not be made.
using MemoryBlock = std::shared_ptr<std::vector<std::uint8_t>>;

struct StorageMedium {
    std::uint32_t storage = kStorageGlobalMemory;
    MemoryBlock block;
};

// The source of a drag's data, as the drop target and the drag readers see
// it: the toolkit's own data object, or another program's data.
class DataProvider {
public:
    virtual ~DataProvider() = default;
    virtual HResult queryGetData(const FormatEtc& format) const = 0;
    // A medium of the caller's own on success.
    virtual HResult getData(const FormatEtc& format, StorageMedium& medium) = 0;
};

// "String" 13, "FilePaths" 15, any other name the id registered for the
// prefix followed by the name (0 when it cannot be registered). Exact and
// case-sensitive. The registered names are the process's, behind a lock:
// any thread may register and look up.
std::uint32_t clipboardFormatForName(const String& name);
// The format of a name as every drag builds it.
FormatEtc formatEtcForName(const String& name);
// The full registered name of a registered id (prefix included); empty for
// other ids.
std::string registeredFormatName(std::uint32_t format);

} // namespace UI::Native
