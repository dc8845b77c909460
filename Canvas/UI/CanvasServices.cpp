/*
 * Supplies the base behaviour behind the seams between the window core and the parts built on top
 * of it. Callers reach it through current(), which hands out the installed object or, without one,
 * a plain base object. The base makes a palette, an animator and a frame design, and reads and
 * writes layouts through CanvasLayout; its other makers return null, so callers must test what
 * they get.
 */
#include "Canvas/UI/CanvasServices.h"

#include "Canvas/UI/CanvasLayout.h"
#include "Canvas/UI/DesignAidLink.h"
#include "Canvas/UI/FrameDesign.h"
#include "Canvas/UI/Palette.h"
#include "Canvas/UI/WindowAnimator.h"

#include <utility>

namespace UI {

namespace {

// The static inside the function is built on first use, so install() and current() do not depend
// on the order in which files initialise their globals.
std::shared_ptr<CanvasServices>& installed() {
    static std::shared_ptr<CanvasServices> services;
    return services;
}

} // namespace

CanvasServices::~CanvasServices() = default;

CanvasServices& CanvasServices::current() {
    static CanvasServices none;
    // The reference handed out shares no ownership: it lasts only as long as the installed object
    // does, so fetch it anew after install().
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
    return std::make_unique<Palette>();
}

std::shared_ptr<StringMeasurementCache>
CanvasServices::makeStringMeasurementCache(Canvas&, const checked_value<String>&) {
    return nullptr;
}

std::unique_ptr<WindowAnimator> CanvasServices::makeWindowAnimator(Frame& frame) {
    return std::make_unique<WindowAnimator>(frame);
}

bool CanvasServices::loadLayout(const String& baseFolder, const String& relativePath, Frame& frame,
                                Window* target) {
    // The temporary ends with the call and its messages() with it, so the caller learns only true
    // or false.
    return CanvasLayout(baseFolder).load(relativePath, frame, target);
}

bool CanvasServices::saveLayout(const String& baseFolder, const String& relativePath, Frame& frame,
                                Window* window, const LayoutSaveOptions& options) {
    return CanvasLayout(baseFolder).save(relativePath, frame, window, options);
}

Window* CanvasServices::makePaletteEditor(Frame&, std::shared_ptr<Util::ConfigFile>) {
    return nullptr;
}

std::unique_ptr<FrameDesign> CanvasServices::makeDesign(Frame& frame) {
    return std::make_unique<FrameDesign>(frame);
}

std::shared_ptr<DesignAidLink> CanvasServices::makeDesignAid(Frame&, std::shared_ptr<Util::ConfigFile>) {
    return nullptr;
}

} // namespace UI
