/*
 * Keeps one process-wide bridge maker, which the setter and getter reach through the same holder.
 */
#include "platform/AccessibilityBus.h"

#include "platform/InstalledMaker.h"

#include <utility>

namespace Platform {

namespace {

InstalledMaker<AccessibilityBus::Maker>& installedBusMaker() {
    // Built on first use, whatever the order of static initialisation.
    static InstalledMaker<AccessibilityBus::Maker> maker;
    return maker;
}

} // namespace

void AccessibilityBus::setMaker(Maker maker) {
    installedBusMaker().set(std::move(maker));
}

AccessibilityBus::Maker AccessibilityBus::maker() {
    return installedBusMaker().get();
}

} // namespace Platform
