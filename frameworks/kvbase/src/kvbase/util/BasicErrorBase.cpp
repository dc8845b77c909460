/*
 * Keeps an error's template and its arguments apart, the numbers already turned into text, and
 * joins them only when message() is called.
 */
#include "kvbase/util/BasicErrorBase.h"

#include <utility>

namespace Util {

BasicErrorBase::BasicErrorBase(String domain, int code, const char* format)
    : m_domain(std::move(domain))
    , m_code(code)
    , m_format(format) {}

BasicErrorBase::~BasicErrorBase() = default;

BasicErrorBase& BasicErrorBase::arg(unsigned int value) {
    m_arguments.push_back(String::number(value));
    return *this;
}

BasicErrorBase& BasicErrorBase::arg(unsigned long value) {
    // The cast selects the unsigned long long overload; without it this function would call itself
    // without end.
    return arg(static_cast<unsigned long long>(value));
}

BasicErrorBase& BasicErrorBase::arg(unsigned long long value) {
    m_arguments.push_back(String::number(value));
    return *this;
}

String BasicErrorBase::domain() const {
    return m_domain;
}

int BasicErrorBase::code() const {
    return m_code;
}

String BasicErrorBase::format() const {
    return m_format;
}

// The span points into this error's own vector, so a further arg() call or the end of the error
// invalidates it.
std::span<const String> BasicErrorBase::arguments() const {
    if (m_arguments.empty())
        return {};
    return {m_arguments.data(), m_arguments.size()};
}

String BasicErrorBase::message() const {
    String text = m_format;
    for (const String& argument : m_arguments)
        text = text.arg(argument);
    return text;
}

} // namespace Util
