/*
 * Reports the start and the end of each menu command attempt to a callback held per thread, so a
 * listener hears the records of the thread that installed it.
 */
#include "Canvas/UI/Native/menus/MenuInvokeLogRecord.h"

namespace UI::Native {

namespace {

MenuInvokeLogRecord::Listener& menuLogListener() {
    thread_local MenuInvokeLogRecord::Listener listener;
    return listener;
}

void writeMenuLog(const String& text, std::uint32_t commandId) {
    if (menuLogListener())
        menuLogListener()(String("MenuInvoke"), text, commandId);
}

} // namespace

MenuInvokeLogRecord::MenuInvokeLogRecord(std::uint32_t commandId)
    : m_commandId(commandId) {
    writeMenuLog(String("Invoking"), m_commandId);
}

MenuInvokeLogRecord::~MenuInvokeLogRecord() {
    // Written on scope exit, so early returns are reported too.
    writeMenuLog(m_closingText, m_commandId);
}

void MenuInvokeLogRecord::setListener(Listener listener) {
    menuLogListener() = std::move(listener);
}

} // namespace UI::Native
