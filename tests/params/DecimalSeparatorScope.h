#pragma once

#include "kvbase/util/String.h"

// Sets the user's decimal separator for one test and puts the previous one
// back, so a failing test cannot leave the rest of the program in a comma
// locale.
class DecimalSeparatorScope {
public:
    explicit DecimalSeparatorScope(const String& separator)
        : m_previous(String::decimalSeparator()) {
        String::setDecimalSeparatorForTesting(separator);
    }
    ~DecimalSeparatorScope() { String::setDecimalSeparatorForTesting(m_previous); }

    DecimalSeparatorScope(const DecimalSeparatorScope&) = delete;
    DecimalSeparatorScope& operator=(const DecimalSeparatorScope&) = delete;

private:
    String m_previous;
};
