#include "Canvas/UI/Design/Design.h"

#include "Canvas/UI/Design/DesignAid.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/HostWindow.h"
#include "Canvas/UI/Native/SimpleTimer.h"
#include "Canvas/UI/Window.h"

#include "params/BoolParamConfigFile.h"

#include "kvbase/util/ConfigFile.h"

namespace UI {

// The interface is settled; the behaviour follows.

Design::Design(Frame& frame)
    : FrameDesign(frame)
    , m_configFile(std::make_shared<Util::ConfigFile>("SOFTWARE/Quorlan")) {}

Design::~Design() = default;

Design* Design::of(Frame& frame) {
    return dynamic_cast<Design*>(&frame.design());
}

void Design::setLogSink(LogSink) {}
void Design::readSettings() { FrameDesign::readSettings(); }
void Design::updateActive() {}
void Design::draw(DrawContext&) {}
bool Design::handleKey(std::int32_t, std::uint32_t, std::uint32_t, std::uint32_t, bool) { return false; }
bool Design::handleMouse(std::int32_t, Point) { return false; }
void Design::windowRemoved(Window*) {}
void Design::select(Window*) {}
void Design::clearSelection() {}
void Design::selectOnly(Window*) {}
void Design::setSelection(const std::vector<Window*>&) {}
void Design::selectParent() {}
void Design::selectChild() {}
void Design::selectSibling(bool) {}
void Design::deselectAll() {}
void Design::notifySelection() {}
void Design::invalidateWindow(Window*) {}
void Design::invalidateSelection() {}
void Design::invalidateGuides() {}
void Design::invalidateHints(bool) {}
void Design::toggleNoSelect() {}
void Design::clearNoSelect() {}
bool Design::isNoSelect(const Window*) const { return false; }
void Design::addGuide(int, int) {}
std::vector<int> Design::selectedGuidePositions(int) const { return {}; }
void Design::moveSelectedGuides(int, int) {}
void Design::deleteSelectedGuides() {}
void Design::toggleSelectionFrames() {}
void Design::toggleCentreGuides() {}
void Design::toggleEdgeGuides() {}
void Design::toggleCursorGuides() {}
void Design::setGuideImage(std::shared_ptr<Image>) {}
void Design::setGuideImageAlpha(unsigned) {}
void Design::updateStatusLine() {}
String Design::statusText() const { return String(); }
void Design::setWindowRect(Window*, Point, Point, int) {}
void Design::beginGeometryChange() {}
void Design::undo() {}
void Design::redo() {}
void Design::abSelected() {}
void Design::abAll() {}
void Design::beginAlign(bool) {}
void Design::beginSpacing() {}
void Design::beginReparent(const std::vector<Window*>&) {}
void Design::beginPlaceNewWindow(const String&, Window*, const String&) {}
void Design::deleteSelectedWindows() {}
void Design::editFinished(bool) {}
void Design::endPrompt() {}
void Design::nudge(std::uint32_t) {}
void Design::reloadLayout() {}
void Design::saveLayout(bool) {}
void Design::dumpWindowTree() {}
void Design::findWindowByName() {}
void Design::toggleDesignAid() {}
std::vector<Design::WalkEntry> Design::walkWindows() const { return {}; }
String Design::windowListText(const std::vector<Window*>&) { return String(); }
bool Design::nameMatches(const String&, const String&) { return false; }
Window* Design::windowAt(Point) const { return nullptr; }
Window* Design::hitTest(Point, Window*) const { return nullptr; }
int Design::handleZone(const Window&, Point) { return 0; }
std::pair<int, bool> Design::handleZoneAt(Point) const { return {0, false}; }
int Design::cursorForZone(int) { return 0; }
void Design::drawGuides(DrawContext&) {}
void Design::drawDesignGrids(DrawContext&) {}
void Design::drawGrid(DrawContext&, double, double, std::uint32_t, std::uint8_t) {}
void Design::drawSelection(DrawContext&) {}
void Design::drawHoverFrame(DrawContext&) {}
void Design::drawHints(DrawContext&) {}
Rect Design::rubberBandLabelRect(int) const { return Rect(); }
void Design::onTimer() {}

} // namespace UI
