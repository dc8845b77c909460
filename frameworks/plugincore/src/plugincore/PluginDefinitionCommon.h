#pragma once

#include <cstdint>

// Data every product definition carries besides its answers: a word that is
// 0 from construction on (some flags of the product answer it), and the
// wrapper format id the definition was built for.
struct PluginDefinitionCommon {
    explicit PluginDefinitionCommon(std::uint32_t format)
        : formatId(format) {}

    std::int32_t definitionWord = 0;
    std::uint32_t formatId = 0;
};
