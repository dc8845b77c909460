#pragma once

#include "kvbase/util/Error.h"
#include "kvbase/util/String.h"

#include <vector>

namespace Util {

// One error: a domain, a code, a message template and the arguments that fill
// its placeholders in order. Built as the constructor followed by one arg()
// per placeholder:
//
//     BasicErrorBase("File", 3, "Attempt to read %1 bytes, only read %2 bytes").arg(100u).arg(37u)
class BasicErrorBase : public Error {
public:
    BasicErrorBase(String domain, int code, const char* format);
    BasicErrorBase(const BasicErrorBase&) = default;
    BasicErrorBase(BasicErrorBase&&) = default;
    BasicErrorBase& operator=(const BasicErrorBase&) = default;
    BasicErrorBase& operator=(BasicErrorBase&&) = default;
    ~BasicErrorBase() override;

    // Appends the decimal text of the value. unsigned long is here because it
    // is what std::size_t and std::uint64_t are on this platform.
    BasicErrorBase& arg(unsigned int value);
    BasicErrorBase& arg(unsigned long value);
    BasicErrorBase& arg(unsigned long long value);

    bool isSet() const { return m_set; }

    String domain() const override;
    int code() const override;
    String format() const override;
    std::span<const String> arguments() const override;
    // The template with each argument filled into the lowest-numbered
    // placeholder left; extra arguments are appended, unfilled placeholders stay.
    String message() const override;

private:
    bool m_set = true;
    String m_domain;
    int m_code;
    String m_format;
    std::vector<String> m_arguments;
};

} // namespace Util
