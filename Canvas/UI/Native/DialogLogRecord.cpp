/*
 * Fills a record with the caption and the text given at construction.
 */
#include "Canvas/UI/Native/DialogLogRecord.h"

namespace UI::Native {

DialogLogRecord::DialogLogRecord(const String& caption, const String& text)
    : m_caption(caption)
    , m_text(text) {}

DialogLogRecord::~DialogLogRecord() = default;

} // namespace UI::Native
