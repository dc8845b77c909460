/*
 * Ties both test automation reports to one object's lifetime, so that leaving the dialog's scope
 * by any return reports its dismissal.
 */
#include "Canvas/UI/Native/dialogs/DialogLogRecord.h"

#include "Canvas/UI/TestAutomation.h"

namespace UI::Native {

DialogLogRecord::DialogLogRecord(const String& caption, const String& text)
    : m_caption(caption)
    , m_text(text) {
    TestAutomation::reportDialogShown(m_caption, m_text);
}

DialogLogRecord::~DialogLogRecord() {
    TestAutomation::passText(String("DLOG Dismissed"), dismissalText(), 0);
}

} // namespace UI::Native
