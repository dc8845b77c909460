#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Read-only byte blocks that the build links into a module under a name (the
// CMake functions kv_embed_archive and kv_embed_resources). They stay mapped
// as long as the module is loaded; nothing is copied.
//
// Stateless; any thread may call.
namespace Platform {

struct EmbeddedResource {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// The resource whose name equals `name` without regard to ASCII letter case,
// linked into the module that holds addressInModule (the main program when
// null). Only the module this code is linked into can be searched: for an
// address in any other module, or in none, the answer is nothing.
std::optional<EmbeddedResource> findEmbeddedResource(const void* addressInModule,
                                                     const std::string& name) noexcept;

} // namespace Platform
