#pragma once

#include "kvbase/util/String.h"

namespace UI::Native {

// The report of one modal dialog for test automation: made when the dialog
// appears (caption and text, reported as a dialog), destroyed when it is
// dismissed (reported as "DLOG Dismissed" with its dismissal text).
//
// Threads: the user-interface thread.
class DialogLogRecord {
public:
    DialogLogRecord(const String& caption, const String& text);
    ~DialogLogRecord();
    DialogLogRecord(const DialogLogRecord&) = delete;
    DialogLogRecord& operator=(const DialogLogRecord&) = delete;

    const String& caption() const { return m_caption; }
    const String& text() const { return m_text; }
    // What the dismissal reports: the text, or the caption when it is empty.
    const String& dismissalText() const { return m_text.isEmpty() ? m_caption : m_text; }

private:
    String m_caption;
    String m_text;
};

} // namespace UI::Native
