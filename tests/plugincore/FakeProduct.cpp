#include "FakeProduct.h"

namespace {

// Installed before any test runs, as the library's entry installs the
// product's maker at load time.
const bool g_installed = [] {
    PluginFactory::setProductMaker([](std::uint32_t format) -> std::unique_ptr<PluginFactory> {
        if (format == static_cast<std::uint32_t>(kFormatWithoutFactory))
            return nullptr;
        ++FakeFactory::made;
        return std::make_unique<FakeFactory>(format);
    });
    return true;
}();

} // namespace
