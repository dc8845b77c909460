#pragma once

#include "kvbase/util/String.h"

#include <cstdint>
#include <functional>

namespace UI::Native {

// The test-automation report of one attempt to run a menu command: made
// with "Invoking" and the command id, destroyed with its closing text
// ("Handled" unless set otherwise), each written to the listener when one
// is installed.
//
// Threads: the user-interface thread.
class MenuInvokeLogRecord {
public:
    using Listener = std::function<void(const String& category, const String& text, std::uint32_t commandId)>;

    explicit MenuInvokeLogRecord(std::uint32_t commandId);
    ~MenuInvokeLogRecord();
    MenuInvokeLogRecord(const MenuInvokeLogRecord&) = delete;
    MenuInvokeLogRecord& operator=(const MenuInvokeLogRecord&) = delete;

    void setClosingText(const String& text) { m_closingText = text; }

    // The listener of every record of the thread; an empty one removes it.
    static void setListener(Listener listener);

private:
    std::uint32_t m_commandId;
    String m_closingText{"Handled"};
};

} // namespace UI::Native
