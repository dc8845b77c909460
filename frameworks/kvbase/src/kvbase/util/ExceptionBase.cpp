#include "kvbase/util/ExceptionBase.h"

namespace Exception {

Base::Base(String message)
    : m_message(std::move(message)) {}

Base::~Base() = default;

String Base::description() const {
    // Concatenated rather than filled in with String::arg, so that a "%2" in a
    // file name cannot pull the line number into the wrong place.
    return String("Base:\n\t") + m_message + "\n\t" + m_sourceFile + " (" + String::number(m_line) +
           "): Thrown, GetLastError(): " + String::number(static_cast<std::uint32_t>(m_systemErrorCode)) +
           "\n";
}

String Base::message() const {
    return m_message;
}

void Base::setThrowSite(String sourceFile, std::int32_t line, std::int32_t systemErrorCode) {
    m_sourceFile = std::move(sourceFile);
    m_line = line;
    m_systemErrorCode = systemErrorCode;
}

} // namespace Exception
