#include "platform/EmbeddedResource.h"

#include <cstdint>

#include <dlfcn.h>
#include <link.h>

// Each embedded resource contributes one record to the section
// "kv_resembed"; the linker gathers the records of every object of a module
// and marks the ends with __start_/__stop_ symbols that only this module sees.
// The fields are offsets from the field itself, so the records need no load-
// time relocation and the section stays read-only. The layout is the one the
// generated assembler of cmake/KvEmbedResources.cmake writes.
namespace {

struct Record {
    std::int32_t nameOffset; // to the NUL-terminated name; 0 marks the placeholder below
    std::int32_t dataOffset; // to the first byte
    std::uint32_t size;
};
static_assert(sizeof(Record) == 12);

} // namespace

// One empty record, so that the section and its bounds exist in every module
// that links this file, whether or not it embeds a resource.
asm(".pushsection kv_resembed,\"a\",@progbits\n"
    ".balign 4\n"
    ".long 0, 0, 0\n"
    ".popsection\n");

extern "C" {
extern const Record __start_kv_resembed[] __attribute__((visibility("hidden")));
extern const Record __stop_kv_resembed[] __attribute__((visibility("hidden")));
}

namespace Platform {
namespace {

const void* target(const std::int32_t& field) noexcept {
    return reinterpret_cast<const char*>(&field) + field;
}

char lowerAscii(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameNameNoCase(const char* recorded, const std::string& wanted) noexcept {
    std::size_t i = 0;
    for (; i < wanted.size(); ++i) {
        if (recorded[i] == '\0' || lowerAscii(recorded[i]) != lowerAscii(wanted[i]))
            return false;
    }
    return recorded[i] == '\0';
}

// The loader's record of the module holding the address; the main program's
// for null. Null when no loaded module holds it.
const link_map* moduleHolding(const void* address) noexcept {
    link_map* module = nullptr;
    if (!address) {
        void* self = dlopen(nullptr, RTLD_LAZY);
        if (!self)
            return nullptr;
        if (dlinfo(self, RTLD_DI_LINKMAP, &module) != 0)
            module = nullptr;
        dlclose(self);
        return module;
    }
    Dl_info info{};
    if (dladdr1(address, &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) == 0)
        return nullptr;
    return module;
}

} // namespace

std::optional<EmbeddedResource> findEmbeddedResource(const void* addressInModule,
                                                     const std::string& name) noexcept {
    if (name.empty())
        return std::nullopt;
    const link_map* wanted = moduleHolding(addressInModule);
    if (!wanted || wanted != moduleHolding(__start_kv_resembed))
        return std::nullopt;
    for (const Record* record = __start_kv_resembed; record < __stop_kv_resembed; ++record) {
        if (record->nameOffset == 0)
            continue;
        if (sameNameNoCase(static_cast<const char*>(target(record->nameOffset)), name))
            return EmbeddedResource{static_cast<const std::uint8_t*>(target(record->dataOffset)),
                                    record->size};
    }
    return std::nullopt;
}

} // namespace Platform
