#include "Canvas/UI/CanvasServices.h"

#include "Canvas/UI/Palette.h"
#include "Canvas/UI/WindowAnimator.h"

#include <utility>

namespace UI {

namespace {

std::shared_ptr<CanvasServices>& installed() {
    static std::shared_ptr<CanvasServices> services;
    return services;
}

} // namespace

CanvasServices::~CanvasServices() = default;

CanvasServices& CanvasServices::current() {
    static CanvasServices none;
    CanvasServices* services = installed().get();
    return services ? *services : none;
}

void CanvasServices::install(std::shared_ptr<CanvasServices> services) {
    installed() = std::move(services);
}

std::shared_ptr<Font> CanvasServices::makeFont(Canvas&, const FontSpec&) {
    return nullptr;
}

std::shared_ptr<Font> CanvasServices::makeFont(Canvas&, const String&, float) {
    return nullptr;
}

std::unique_ptr<Palette> CanvasServices::makePalette() {
    return nullptr;
}

std::shared_ptr<StringWidthCache> CanvasServices::makeStringWidthCache(Canvas&,
                                                                       const checked_value<String>&) {
    return nullptr;
}

std::unique_ptr<WindowAnimator> CanvasServices::makeWindowAnimator(Frame&) {
    return nullptr;
}

bool CanvasServices::loadLayout(const String&, const String&, Frame&, Window*) {
    return false;
}

bool CanvasServices::saveLayout(const String&, Frame&, Window*, const LayoutSaveOptions&) {
    return false;
}

Window* CanvasServices::makePaletteEditor(Frame&, std::shared_ptr<Util::ConfigFile>) {
    return nullptr;
}

} // namespace UI
