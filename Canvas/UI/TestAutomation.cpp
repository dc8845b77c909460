#include "Canvas/UI/TestAutomation.h"

// No automation server is built into this library: automation stays off and
// every hook is the "off" case.
namespace TestAutomation {

bool isEnabled() {
    return false;
}

void enable(const String&) {}

void setCanvas(UI::Canvas*) {}

void setMainPluginWindow(UI::MainPluginWindow*) {}

void tick() {}

void reportKeyEvent(std::int32_t, std::uint32_t, bool) {}

void reportMouseEvent(std::int32_t, UI::Point, std::int32_t, bool, const UI::Frame*) {}

void reportDialogShown(const String&, const String&) {}

String passText(const String&, const String& text, std::uint32_t) {
    return text;
}

void passNamedValue(const String&, const String&, const String&) {}

} // namespace TestAutomation
