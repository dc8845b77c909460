#include "FakeProduct.h"

#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

// Filled before main, read afterwards under the factory cache's lock.
std::map<std::uint32_t, TestProductMaker>& claims() {
    static std::map<std::uint32_t, TestProductMaker> table;
    return table;
}

// Installed before any test runs, as the library's entry installs the
// product's maker at load time.
const bool g_installed = [] {
    PluginFactory::setProductMaker([](std::uint32_t format) -> std::unique_ptr<PluginFactory> {
        if (format == static_cast<std::uint32_t>(kFormatWithoutFactory))
            return nullptr;
        if (const auto claimed = claims().find(format); claimed != claims().end())
            return claimed->second(format);
        ++FakeFactory::made;
        return std::make_unique<FakeFactory>(format);
    });
    return true;
}();

} // namespace

bool claimTestFormats(std::initializer_list<std::uint32_t> formats, TestProductMaker maker) {
    for (const std::uint32_t format : formats) {
        const auto [entry, added] = claims().emplace(format, maker);
        if (!added && entry->second != maker) {
            // Before main: no test could report it.
            std::fprintf(stderr, "test format %u is claimed by two test products\n", format);
            std::abort();
        }
    }
    return true;
}
