#pragma once

#include "kvbase/util/checked_value.h"

#include <boost/shared_array.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

// The text type of the whole system: UTF-8 bytes plus a flag that tells the
// null String (no text at all) from an empty one. Positions, lengths and
// counts are byte counts. Searching, case folding and white-space handling
// work byte by byte; UTF-8 is only understood by the UTF-16 conversions and by
// the repair of a trailing incomplete sequence.
//
// Not thread-safe: a String is used by one thread at a time or shared
// read-only. Copies are independent.
class String {
public:
    // Code page used by the UTF-16 conversions. 1 is UTF-8, 3 is the Japanese
    // code page 932 (only honoured by toWide); every other value is the
    // system code page, which is UTF-8 here.
    enum Encoding : int { Encoding_System = 0, Encoding_UTF8 = 1, Encoding_CP932 = 3 };

    String() = default;
    String(const char* text);
    String(const char* text, unsigned int maxLength);
    explicit String(char c);
    String(const char16_t* wide, Encoding encoding);
    String(const std::string& text);

    String(const String&) = default;
    String(String&&) noexcept = default;
    String& operator=(const String&) = default;
    String& operator=(String&&) noexcept = default;

    bool isNull() const { return m_null; }
    unsigned int length() const { return static_cast<unsigned int>(m_text.size()); }
    bool isEmpty() const { return m_text.empty(); }
    const char* c_str() const { return m_text.c_str(); }
    const char* constData() const { return m_text.empty() ? nullptr : m_text.data(); }
    std::string toStdString() const { return m_text; }

    // A shared, NUL-terminated array of UTF-16 code units; never null.
    boost::shared_array<char16_t> toWide(Encoding encoding = Encoding_UTF8) const;
    static unsigned int wideLength(const char16_t* wide);
    static String newLine();

    bool operator==(const String& other) const;
    bool operator==(const char* other) const;
    bool operator!=(const String& other) const { return !(*this == other); }
    bool operator!=(const char* other) const { return !(*this == other); }
    bool operator<=(const String& other) const;
    String& operator+=(const String& other);

    String left(unsigned int n) const;
    String right(unsigned int n) const;
    String mid(unsigned int position, checked_value<unsigned int> count = {}) const;
    String section(char delimiter, unsigned int start) const;
    bool startsWith(const String& prefix, bool caseSensitive = true) const;
    bool endsWith(const String& suffix, bool caseSensitive = true) const;
    checked_value<unsigned int> indexOf(char c, unsigned int start = 0, bool caseSensitive = true) const;
    checked_value<unsigned int> indexOf(const char* text, unsigned int start = 0,
                                        bool caseSensitive = true) const;
    checked_value<unsigned int> lastIndexOf(char c, checked_value<unsigned int> start = {},
                                            bool caseSensitive = true) const;
    String toLower() const;
    String toUpper() const;

    String trimmed() const;
    String simplified() const;
    void insert(unsigned int position, const String& text);
    void remove(unsigned int position, checked_value<unsigned int> count = {});
    String replace(const String& before, const String& after) const;
    String replace(char before, char after) const;
    void resize(unsigned int length, bool repairTail = true);
    void truncate(unsigned int length);
    void growToIndex(unsigned int index);
    std::vector<String> split(char separator) const;
    void split(char separator, std::vector<String>& parts) const;
    static String join(const String& separator, const std::vector<String>& parts);

    // Fill the lowest-numbered "%n" placeholder; without one, append.
    String arg(const String& a) const;
    String arg(const char* a) const;
    String arg(char a) const;
    String arg(short a, int base = 10, checked_value<unsigned int> minDigits = {}) const;
    String arg(unsigned short a, int base = 10, checked_value<unsigned int> minDigits = {}) const;
    String arg(int a, int base = 10, checked_value<unsigned int> minDigits = {}) const;
    String arg(long a, int base = 10, checked_value<unsigned int> minDigits = {}) const;
    String arg(unsigned int a, int base = 10, checked_value<unsigned int> minDigits = {}) const;
    String arg(unsigned long a, int base = 10, checked_value<unsigned int> minDigits = {}) const;
    String arg(long long a, int base = 10, checked_value<unsigned int> minDigits = {}) const;
    String arg(unsigned long long a, int base = 10, checked_value<unsigned int> minDigits = {}) const;
    String arg(float a, int precision = -1, checked_value<char> format = {}) const;
    String arg(double a, int precision = -1, checked_value<char> format = {}) const;
    // All arguments in one pass: the same text as a chain of arg() calls
    // with these arguments in order, except that nothing an argument brings
    // in is ever taken for a placeholder. Use it wherever an argument can
    // carry a name, a path or a user's text: a "%2" inside a name stays as it
    // is. Without arguments, the text itself.
    String args(std::initializer_list<String> arguments) const;
    String args(const std::vector<String>& arguments) const;

    static String number(int value, int base = 10, checked_value<unsigned int> minDigits = {});
    static String number(unsigned int value, int base = 10, checked_value<unsigned int> minDigits = {});
    static String number(long long value, int base = 10, checked_value<unsigned int> minDigits = {});
    static String number(unsigned long long value, int base = 10, checked_value<unsigned int> minDigits = {});
    static String number(long value, int base = 10, checked_value<unsigned int> minDigits = {});
    static String number(unsigned long value, int base = 10, checked_value<unsigned int> minDigits = {});
    // A precision of -1 means none (printf's default of six digits).
    static String number(double value, int precision = -1, checked_value<char> format = {});
    static String number(float value, int precision = -1, checked_value<char> format = {});

    checked_value<int> toInt(int base = 10) const;
    checked_value<unsigned int> toUInt(int base = 10) const;
    checked_value<double> toDouble() const;
    checked_value<float> toFloat() const;
    checked_value<float> toFloatNotNaN() const;

    // The text with locale separators and full-width digits mapped to what
    // the C library's parser expects.
    String normalizedForParsing() const;

    // The user's decimal separator as UTF-8 text, all of it (one character
    // of two bytes in Pashto, Persian or Arabic locales), read once from the
    // numeric locale ("." when it cannot be read). The setter exists for
    // tests.
    static const String& decimalSeparator();
    static void setDecimalSeparatorForTesting(const String& separator);

private:
    void repairTail();

    bool m_null = true;
    std::string m_text;
};

bool operator<(const String& a, const String& b);
String operator+(const String& a, const String& b);
String operator+(const char* a, const String& b);
String operator+(const String& a, const char* b);

// FNV-1a 64 over the bytes, so unordered containers keyed by String agree
// with the rest of the system on what a key is.
template <>
struct std::hash<String> {
    std::size_t operator()(const String& s) const noexcept {
        std::uint64_t h = 14695981039346656037ull;
        for (unsigned int i = 0; i < s.length(); ++i) {
            h ^= static_cast<unsigned char>(s.c_str()[i]);
            h *= 1099511628211ull;
        }
        return static_cast<std::size_t>(h);
    }
};
