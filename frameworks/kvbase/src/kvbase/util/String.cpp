/*
 * Implements a byte string with a separate null flag: the text is kept as it came, normally UTF-8,
 * and positions and lengths count bytes. Editing either builds a new text or changes the bytes in
 * place, and repairTail() blanks a character that a cut left unfinished. Case changes touch ASCII
 * letters alone. Formatting makes locale-free digits and then puts in the user's decimal
 * separator, which one shared static holds from load time on. Parsing goes the other way:
 * normalizedForParsing() unifies separators before any digit is read. Several methods treat the
 * text as a C string and stop at its first NUL.
 */
#include "kvbase/util/String.h"

#include "kvtext/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <string_view>

namespace {

// The set is fixed, so it does not vary with the process locale as isspace() does. 0xA0 is right
// for a byte standing alone, which is why unitsOf() asks here after it has ruled out a longer
// character.
bool isWhiteByte(unsigned char b) {
    return b == 32 || (b >= 9 && b <= 13) || b == 0xA0;
}

// The text as a sequence of units: a well-formed UTF-8 character or a single
// byte that is not part of one. U+00A0 (C2 A0) is one white-space unit; a
// lone 0xA0 byte (Latin-1 text) is white space too, but the 0xA0 that ends
// a character such as 'à' (C3 A0) is not, so trimming and simplifying never
// cut a character in two.
struct Unit {
    std::size_t begin;
    std::size_t size;
    bool white;
};

// The units cover the text without gaps, so callers can cut or copy by byte offsets. The bytes C3
// A0 20 ("à" and a space) give {0, 2, false} and {2, 1, true}.
std::vector<Unit> unitsOf(const std::string& text) {
    std::vector<Unit> units;
    units.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t n = Util::utf8SequenceLength(s + i, text.size() - i);
        bool white;
        // A byte that starts no well-formed longer character becomes a unit of its own. Setting n
        // to 1 makes the loop advance even when the length came back as 0.
        if (n <= 1) {
            n = 1;
            white = isWhiteByte(s[i]);
        } else {
            white = (n == 2 && s[i] == 0xC2 && s[i + 1] == 0xA0);
        }
        units.push_back({i, n, white});
        i += n;
    }
    return units;
}

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char asciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The whole separator of the user's numeric locale in UTF-8. A locale of
// another character set names it in its own bytes: then its wide form.
String readLocaleDecimalSeparator() {
    String result(".");
    // The empty name takes the locale from the environment. A separate locale object leaves the
    // process's own setlocale() state alone; when it cannot be made, "." stands.
    locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0))
        return result;
    const char* radix = nl_langinfo_l(RADIXCHAR, loc);
    if (radix && radix[0] != '\0' && Util::isWellFormedUtf8(radix)) {
        result = String(radix);
    } else {
        // For this item glibc returns the character code itself in the pointer value, not an
        // address, so it is cast and never dereferenced.
        const auto wide = static_cast<char32_t>(
            reinterpret_cast<std::uintptr_t>(nl_langinfo_l(_NL_NUMERIC_DECIMAL_POINT_WC, loc)));
        // Zero, surrogates and values above 0x10FFFF are no characters that UTF-8 can encode; with
        // one of those the result stays ".".
        if (wide != 0 && wide <= 0x10FFFF && (wide < 0xD800 || wide > 0xDFFF)) {
            std::string text;
            Util::appendUtf8(text, wide);
            result = String(text);
        }
    }
    freelocale(loc);
    return result;
}

String& decimalSeparatorStorage() {
    // A function-local static is built on first use, so another static's initialiser may ask for
    // the separator before this translation unit has been initialised.
    static String separator = readLocaleDecimalSeparator();
    return separator;
}

// Reads the user's separator while the library's statics are initialised, so
// a later change of the environment does not reach it.
[[maybe_unused]] const String& kSeparatorAtLoad = decimalSeparatorStorage();

// The decimal point of the C runtime's current locale, all of it, in the
// locale's own bytes (what strtod reads); "." when there is none.
std::string cRuntimeDecimalPoint() {
    // Read anew on each call because the host may change the locale in between. The text is copied
    // out, since a later localeconv() or setlocale() call may overwrite what the structure points
    // to.
    const lconv* conv = std::localeconv();
    return conv && conv->decimal_point && conv->decimal_point[0] ? std::string(conv->decimal_point)
                                                                 : std::string(".");
}

void replaceAll(std::string& text, std::string_view before, std::string_view after) {
    // An empty search text would match at every position without advancing, so it must not reach
    // the loop.
    if (before.empty() || before == after)
        return;
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    // One pass from left to right: the search goes on behind each match in the source, so inserted
    // text is never searched again, even when it contains the text being replaced.
    for (std::size_t at = text.find(before); at != std::string::npos; at = text.find(before, from)) {
        out.append(text, from, at - from);
        out.append(after);
        from = at + before.size();
    }
    // After any match "from" lies past its end and is above zero, so zero means no match and the
    // text stays as it is.
    if (from == 0)
        return;
    out.append(text, from, std::string::npos);
    text = std::move(out);
}

// printf in the C locale whatever the host process set with setlocale(), so
// the only separator that can appear is "." and the replacement below is
// complete.
locale_t cLocale() {
    // Created once and kept for the life of the process, so number() can switch to it without
    // building a locale for each call.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

String fromStd(std::string text) {
    String s(text);
    return s;
}

std::string digitsOf(unsigned long long magnitude, int base) {
    // The longest result is a 64-bit value in base 2 with 64 digits, so 72 bytes hold any output.
    // The base must be 2 to 36: kDigits has 36 entries, and the callers check or fix the base
    // first.
    char buffer[72];
    int pos = sizeof(buffer);
    // Digits come out lowest first, so the buffer is filled from its end. Testing after the body
    // makes zero give "0" rather than an empty text. For 255 in base 16 it writes F, then F before
    // it.
    do {
        buffer[--pos] = kDigits[magnitude % base];
        magnitude /= base;
    } while (magnitude != 0);
    return std::string(buffer + pos, sizeof(buffer) - pos);
}

// The minimum counts digits alone, so callers add a minus sign afterwards: 5 with a minimum of 3
// becomes "005", and -5 becomes "-005". A longer number is never cut.
void zeroFill(std::string& digits, checked_value<unsigned int> minDigits) {
    if (minDigits.valid && digits.size() < minDigits.value)
        digits.insert(0, minDigits.value - digits.size(), '0');
}

int digitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    // Larger than the value of any digit or letter, so a comparison with a base up to 36 ends the
    // number here.
    return 99;
}

// Sign, digits of the base in a 32-bit accumulator, then only white space.
// Returns the magnitude; sets negative when a "-" was read.
checked_value<unsigned int> parseMagnitude(const std::string& text, int base, bool allowMinus,
                                           bool& negative) {
    negative = false;
    std::size_t i = 0;
    while (i < text.size() && isWhiteByte(static_cast<unsigned char>(text[i])))
        ++i;
    // When a minus is not allowed it is left in place, and the digit test that follows then
    // refuses it.
    if (i < text.size() && (text[i] == '+' || (allowMinus && text[i] == '-'))) {
        negative = text[i] == '-';
        ++i;
    }
    // At least one digit is required, so a lone sign or blank text is invalid and not zero.
    if (i >= text.size() || digitValue(text[i]) >= base)
        return {};
    unsigned long long value = 0;
    while (i < text.size()) {
        const int d = digitValue(text[i]);
        if (d >= base)
            break;
        value = value * static_cast<unsigned int>(base) + static_cast<unsigned int>(d);
        // Checked after each digit: the value before the step fits 32 bits, so multiplying by a
        // base up to 36 and adding a digit cannot overflow the 64-bit accumulator.
        if (value > 0xFFFFFFFFull)
            return {};
        ++i;
    }
    // Anything but white space behind the digits makes the whole text invalid. "12 " is read as
    // 12, while "12a" in base 10 and "0x1F" in base 16 are refused.
    while (i < text.size()) {
        if (!isWhiteByte(static_cast<unsigned char>(text[i])))
            return {};
        ++i;
    }
    return static_cast<unsigned int>(value);
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and access

String::String(const char* text) {
    // A null pointer leaves the String null, while "" makes an empty one that is not null;
    // toLower() and replace() keep that difference.
    if (text) {
        m_null = false;
        m_text = text;
    }
}

String::String(const char* text, unsigned int maxLength) {
    if (text) {
        m_null = false;
        // strnlen() looks at no more than maxLength bytes, so the text needs no terminator when it
        // is at least that long.
        m_text.assign(text, strnlen(text, maxLength));
    }
}

String::String(char c)
    : m_null(false)
    , m_text(1, c) {}

String::String(const char16_t* wide, Encoding) {
    // Every code page but 932 is UTF-8 here, and 932 is only honoured on the
    // way to UTF-16.
    if (wide) {
        m_null = false;
        m_text = Util::utf16ToUtf8(wide, wideLength(wide));
    }
}

String::String(const std::string& text)
    : m_null(false)
    , m_text(text) {}

// The result always ends with a zero unit and belongs to the caller. Text behind an embedded NUL
// is not converted.
boost::shared_array<char16_t> String::toWide(Encoding encoding) const {
    const char* text = m_text.c_str();
    const std::size_t length = std::strlen(text);
    std::u16string wide;
    bool converted = false;
    if (encoding == Encoding_CP932 && length > 0) {
        iconv_t cd = iconv_open("UTF-16LE", "CP932");
        if (cd != reinterpret_cast<iconv_t>(-1)) {
            // Four output bytes for each input byte are more than the conversion needs, so it does
            // not run out of room.
            std::string out(length * 4 + 4, '\0');
            char* in = const_cast<char*>(text);
            std::size_t inLeft = length;
            char* outPtr = out.data();
            std::size_t outLeft = out.size();
            // iconv() fails on bytes that are not valid in CP932. The partial output is then
            // dropped and the whole text is read as UTF-8 below, as it is when no converter can be
            // opened.
            if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1)) {
                // iconv() has lowered outLeft by the bytes it wrote, so the difference is the
                // output size, at two bytes a unit. The bytes can be copied straight into char16_t
                // because the target was named as little-endian, the order of the machine this
                // expects.
                const std::size_t units = (out.size() - outLeft) / 2;
                wide.resize(units);
                std::memcpy(wide.data(), out.data(), units * 2);
                converted = true;
            }
            iconv_close(cd);
        }
    }
    if (!converted)
        wide = Util::utf8ToUtf16(text, length);

    boost::shared_array<char16_t> result(new char16_t[wide.size() + 1]);
    std::copy(wide.begin(), wide.end(), result.get());
    result[wide.size()] = 0;
    return result;
}

unsigned int String::wideLength(const char16_t* wide) {
    if (!wide)
        return 0;
    // Counts UTF-16 units up to the terminator, so a character outside the basic plane counts as
    // two.
    unsigned int n = 0;
    while (wide[n] != 0)
        ++n;
    return n;
}

String String::newLine() {
    return String("\r\n");
}

// ---------------------------------------------------------------------------
// Comparison and concatenation

bool String::operator==(const String& other) const {
    // The comparison ends at the first NUL, so bytes behind it do not matter, and a null String
    // equals an empty one.
    return std::strcmp(c_str(), other.c_str()) == 0;
}

bool String::operator==(const char* other) const {
    // A null pointer equals nothing, not even a null String.
    return other != nullptr && std::strcmp(c_str(), other) == 0;
}

bool String::operator<=(const String& other) const {
    return std::strcmp(c_str(), other.c_str()) <= 0;
}

String& String::operator+=(const String& other) {
    // Appending an empty text changes nothing, the null flag included: a null String stays null
    // until some bytes arrive. join() and replace() build their results this way.
    if (!other.m_text.empty()) {
        m_text += other.m_text;
        m_null = false;
    }
    return *this;
}

bool operator<(const String& a, const String& b) {
    // char_traits<char> compares bytes as unsigned char.
    return std::string_view(a.c_str(), a.length()) < std::string_view(b.c_str(), b.length());
}

String operator+(const String& a, const String& b) {
    String result(a);
    result += b;
    return result;
}

String operator+(const char* a, const String& b) {
    return String(a) + b;
}

String operator+(const String& a, const char* b) {
    return a + String(b);
}

// ---------------------------------------------------------------------------
// Substrings, search and case

String String::left(unsigned int n) const {
    // Counts bytes and does not repair the end, so a character of several bytes may be cut;
    // truncate() is the variant that repairs. A count beyond the length takes the whole text.
    return fromStd(m_text.substr(0, std::min<std::size_t>(n, m_text.size())));
}

String String::right(unsigned int n) const {
    const std::size_t count = std::min<std::size_t>(n, m_text.size());
    return fromStd(m_text.substr(m_text.size() - count));
}

String String::mid(unsigned int position, checked_value<unsigned int> count) const {
    // A position at the very end also gives a null String. split() reaches this case when the text
    // ends with its separator.
    if (position >= m_text.size())
        return String();
    return fromStd(m_text.substr(position, count.valid ? count.value : std::string::npos));
}

String String::section(char delimiter, unsigned int start) const {
    if (start >= m_text.size())
        return String();
    // Returns what lies between the first delimiter at or after start and the next one: "a/b/c"
    // with "/" and start 0 finds 1 and 3 and gives "b". Both delimiters must exist, otherwise the
    // result is null.
    const std::size_t first = m_text.find(delimiter, start);
    if (first == std::string::npos)
        return String();
    const std::size_t second = m_text.find(delimiter, first + 1);
    if (second == std::string::npos)
        return String();
    return fromStd(m_text.substr(first + 1, second - first - 1));
}

bool String::startsWith(const String& prefix, bool caseSensitive) const {
    // The length test comes first because memcmp() below reads as many bytes of this text as the
    // prefix has.
    if (m_text.size() < prefix.m_text.size())
        return false;
    if (prefix.isEmpty())
        return true;
    if (caseSensitive)
        return std::memcmp(m_text.data(), prefix.m_text.data(), prefix.m_text.size()) == 0;
    return left(prefix.length()).toLower() == prefix.toLower();
}

bool String::endsWith(const String& suffix, bool caseSensitive) const {
    if (m_text.size() < suffix.m_text.size())
        return false;
    if (suffix.isEmpty())
        return true;
    // Cannot wrap below zero, as a suffix longer than the text has been refused. For "page.html"
    // and ".html" the offset is 9 - 5 = 4.
    const std::size_t offset = m_text.size() - suffix.m_text.size();
    if (caseSensitive)
        return std::memcmp(m_text.data() + offset, suffix.m_text.data(), suffix.m_text.size()) == 0;
    return right(suffix.length()).toLower() == suffix.toLower();
}

checked_value<unsigned int> String::indexOf(char c, unsigned int start, bool caseSensitive) const {
    if (start >= m_text.size())
        return {};
    const char wanted = caseSensitive ? c : asciiLower(c);
    for (std::size_t i = start; i < m_text.size(); ++i) {
        const char here = caseSensitive ? m_text[i] : asciiLower(m_text[i]);
        if (here == wanted)
            return static_cast<unsigned int>(i);
    }
    return {};
}

checked_value<unsigned int> String::indexOf(const char* text, unsigned int start, bool caseSensitive) const {
    if (!text || start >= m_text.size())
        return {};
    if (caseSensitive) {
        // strstr() stops at the first NUL behind start, so a match beyond an embedded NUL is not
        // found.
        const char* found = std::strstr(m_text.c_str() + start, text);
        if (!found)
            return {};
        return static_cast<unsigned int>(found - m_text.c_str());
    }
    // Lowering ASCII letters keeps every byte in its place, so a position found in the lowered
    // copy is valid in the original text.
    const String haystack = toLower();
    const String needle = String(text).toLower();
    // toLower() cuts at the first NUL, so the copy can be shorter than the text that start was
    // checked against.
    if (start >= haystack.length())
        return {};
    const char* found = std::strstr(haystack.c_str() + start, needle.c_str());
    if (!found)
        return {};
    return static_cast<unsigned int>(found - haystack.c_str());
}

checked_value<unsigned int> String::lastIndexOf(char c, checked_value<unsigned int> start,
                                                bool caseSensitive) const {
    if (m_text.empty())
        return {};
    // Without a start the search begins at the last byte. A start beyond the text finds nothing;
    // it is not moved back to the end.
    const std::size_t from = start.valid ? start.value : m_text.size() - 1;
    if (from >= m_text.size())
        return {};
    const char wanted = caseSensitive ? c : asciiLower(c);
    // Counting from one past the start and lowering the index in the test lets an unsigned index
    // reach 0 and still end the loop. With from 0 the body runs once, for index 0.
    for (std::size_t i = from + 1; i-- > 0;) {
        const char here = caseSensitive ? m_text[i] : asciiLower(m_text[i]);
        if (here == wanted)
            return static_cast<unsigned int>(i);
    }
    return {};
}

String String::toLower() const {
    // The kinds of emptiness stay apart: null gives null, empty gives an empty text that is not
    // null, and a text that begins with NUL gives null.
    if (m_null)
        return String();
    if (m_text.empty())
        return String("");
    if (m_text[0] == '\0')
        return String();
    // Built from the C string, so the result ends before the first NUL. Bytes of 0x80 and above
    // pass unchanged, which keeps UTF-8 characters whole.
    std::string out(m_text.c_str());
    std::transform(out.begin(), out.end(), out.begin(), asciiLower);
    return fromStd(std::move(out));
}

String String::toUpper() const {
    if (m_text.empty())
        return *this;
    if (m_text[0] == '\0')
        return String();
    std::string out(m_text.c_str());
    std::transform(out.begin(), out.end(), out.begin(), asciiUpper);
    return fromStd(std::move(out));
}

// ---------------------------------------------------------------------------
// White space and editing

String String::trimmed() const {
    if (m_text.empty())
        return *this;
    const std::vector<Unit> units = unitsOf(m_text);
    // The common case: nothing to trim at either end, so the text is returned as it is.
    if (!units.front().white && !units.back().white)
        return *this;
    std::size_t first = 0;
    while (first < units.size() && units[first].white)
        ++first;
    if (first == units.size())
        return String("");
    std::size_t last = units.size() - 1;
    // Needs no lower bound: units[first] is known not to be white, so the loop stops there at the
    // latest.
    while (units[last].white)
        --last;
    const std::size_t begin = units[first].begin;
    const std::size_t end = units[last].begin + units[last].size;
    return fromStd(m_text.substr(begin, end - begin));
}

String String::simplified() const {
    if (m_text.empty())
        return *this;
    std::string out;
    out.reserve(m_text.size());
    // True while the last unit copied was text. The first white unit after text writes one space
    // and clears it, so further white units and those before any text write nothing: "  a \t b "
    // becomes "a b " here and loses its last space below.
    bool inRun = false;
    for (const Unit& unit : unitsOf(m_text)) {
        if (unit.white) {
            if (inRun)
                out.push_back(' ');
            inRun = false;
            continue;
        }
        out.append(m_text, unit.begin, unit.size);
        inRun = true;
    }
    if (!out.empty() && out.back() == ' ' && !inRun)
        out.pop_back();
    String result = fromStd(std::move(out));
    // A shortened result may now end in a broken byte sequence that stood before white space;
    // repairTail() turns such an end into NUL bytes.
    if (result.length() < length())
        result.repairTail();
    return result;
}

void String::insert(unsigned int position, const String& text) {
    // A position at or past the end appends. The String is no longer null afterwards, even when
    // the inserted text is empty.
    if (position >= m_text.size())
        m_text += text.m_text;
    else
        m_text.insert(position, text.m_text);
    m_null = false;
}

void String::remove(unsigned int position, checked_value<unsigned int> count) {
    if (position >= m_text.size() || (count.valid && count.value == 0))
        return;
    // Added in 64 bits, so a large count cannot wrap: position 10 with count 4294967295 lies past
    // the end and cuts the text at 10.
    const unsigned long long end =
        count.valid ? static_cast<unsigned long long>(position) + count.value : m_text.size();
    // count.value is used only when count is valid: without a count, end equals the size and the
    // other branch runs.
    if (end < m_text.size())
        m_text.erase(position, count.value);
    else
        m_text.resize(position);
    m_null = false;
}

String String::replace(const String& before, const String& after) const {
    if (m_null)
        return String();
    if (m_text.empty())
        return String("");
    // An empty search text would match everywhere without moving p, so the text is returned
    // unchanged.
    if (before.isEmpty())
        return fromStd(m_text);
    String result;
    const std::size_t searchLength = before.m_text.size();
    std::size_t p = 0;
    while (p < m_text.size()) {
        // Matches are taken from the left and do not overlap: replacing "aa" by "b" in "aaa" gives
        // "ba". When everything is replaced by an empty text, nothing is ever appended and the
        // result stays null.
        if (p + searchLength <= m_text.size() &&
            std::strncmp(m_text.c_str() + p, before.c_str(), searchLength) == 0) {
            result += after;
            p += searchLength;
        } else {
            result += String(m_text[p]);
            ++p;
        }
    }
    return result;
}

String String::replace(char before, char after) const {
    std::string out(m_text.c_str());
    std::replace(out.begin(), out.end(), before, after);
    return fromStd(std::move(out));
}

void String::resize(unsigned int length, bool repairTail) {
    // Growing adds NUL bytes that count in the length; methods that read a C string end before
    // them.
    m_text.resize(length, '\0');
    m_null = false;
    if (repairTail)
        this->repairTail();
}

void String::truncate(unsigned int length) {
    // Never grows the text. The repair keeps half a character from staying at the cut.
    if (length < m_text.size())
        resize(length, true);
}

void String::growToIndex(unsigned int index) {
    // Makes text[index] exist, hence a size of index + 1, computed in size_t so that the largest
    // unsigned index does not wrap to 0. An index already inside changes nothing but the null
    // flag.
    if (index >= m_text.size())
        m_text.resize(static_cast<std::size_t>(index) + 1, '\0');
    m_null = false;
}

void String::repairTail() {
    // A text that ends in an ASCII byte cannot end in an unfinished character.
    if (m_text.empty() || static_cast<unsigned char>(m_text.back()) < 0x80)
        return;
    std::size_t lead = m_text.size();
    // Walks back to the nearest byte that can begin a character of several bytes, 0xC0 or above.
    // When there is none the text is left alone.
    while (lead-- > 0) {
        if (static_cast<unsigned char>(m_text[lead]) >= 0xC0)
            break;
        if (lead == 0)
            return;
    }
    unsigned int n = 0;
    // The leading one bits of the first byte tell how many bytes the character needs: C3 is
    // 11000011, so two.
    for (unsigned char b = static_cast<unsigned char>(m_text[lead]); (b & 0x80) && n < 7; b <<= 1)
        ++n;
    // The unfinished bytes become NUL while the length stays. "aà" (61 C3 A0) cut to 2 bytes is 61
    // C3: lead is 1, n is 2, and 3 exceeds 2, so it becomes 61 00.
    if (lead + n > m_text.size())
        std::fill(m_text.begin() + static_cast<std::ptrdiff_t>(lead), m_text.end(), '\0');
}

std::vector<String> String::split(char separator) const {
    std::vector<String> parts;
    // An empty text gives no parts here, whereas the overload that fills a vector gives one empty
    // part.
    if (m_text.find(separator) == std::string::npos) {
        if (!m_text.empty())
            parts.push_back(*this);
        return parts;
    }
    split(separator, parts);
    return parts;
}

void String::split(char separator, std::vector<String>& parts) const {
    // The vector is emptied first, so the String being split must not be one of its elements.
    parts.clear();
    std::size_t start = 0;
    std::size_t found = m_text.find(separator);
    if (found == std::string::npos) {
        parts.push_back(*this);
        return;
    }
    // Neighbouring separators give empty parts: "a,,b" becomes "a", "" and "b".
    while (found != std::string::npos) {
        parts.push_back(fromStd(m_text.substr(start, found - start)));
        start = found + 1;
        found = m_text.find(separator, start);
    }
    // The rest behind the last separator is always added, so n separators give n + 1 parts. Behind
    // a separator at the very end it is a null String, unlike the empty parts made in the loop.
    parts.push_back(mid(static_cast<unsigned int>(start)));
}

String String::join(const String& separator, const std::vector<String>& parts) {
    String result;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        result += parts[i];
        // Separators go between parts only, empty parts included. No parts at all give a null
        // String.
        if (i + 1 < parts.size())
            result += separator;
    }
    return result;
}

// ---------------------------------------------------------------------------
// Formatting

String String::arg(const String& a) const {
    std::size_t best = std::string::npos;
    char bestDigit = 0;
    if (m_text.size() >= 2) {
        for (std::size_t p = 0; p + 1 < m_text.size(); ++p) {
            const char d = m_text[p + 1];
            // Picks the lowest digit, and the strict comparison keeps the leftmost among equal
            // ones. One call fills one placeholder: "%2 of %1" with "x" becomes "%2 of x". Only
            // one digit is read, so "%10" is "%1" followed by a 0.
            if (m_text[p] == '%' && d >= '0' && d <= '9' && (best == std::string::npos || d < bestDigit)) {
                best = p;
                bestDigit = d;
            }
        }
    }
    if (best == std::string::npos)
        return *this + a;
    std::string out;
    out.reserve(m_text.size() + a.m_text.size());
    out.append(m_text, 0, best);
    out += a.m_text;
    // Skips the two bytes of the placeholder. The inserted text becomes part of the template for
    // the next arg() call, so a "%1" inside it can be filled then; args() avoids that by looking
    // at the template alone.
    out.append(m_text, best + 2, std::string::npos);
    return fromStd(std::move(out));
}

String String::args(std::initializer_list<String> arguments) const {
    return args(std::vector<String>(arguments));
}

String String::args(const std::vector<String>& arguments) const {
    if (arguments.empty())
        return *this;
    // The placeholders of the template alone, in the order a chain of arg()
    // calls would fill them: lowest digit first, leftmost first among equal
    // digits. Two placeholders never overlap (a digit is no "%").
    struct Placeholder {
        std::size_t position;
        char digit;
        // The number of the argument plus one; 0 marks a placeholder that no argument is left for,
        // which stays in the text.
        std::size_t argument;
    };
    std::vector<Placeholder> placeholders;
    for (std::size_t p = 0; p + 1 < m_text.size(); ++p) {
        const char d = m_text[p + 1];
        if (m_text[p] == '%' && d >= '0' && d <= '9')
            placeholders.push_back({p, d, 0});
    }
    // Pointers sort the placeholders into fill order while the vector itself stays in text order
    // for the output pass. The vector must not grow from here on, or they would dangle.
    std::vector<Placeholder*> byFillOrder;
    byFillOrder.reserve(placeholders.size());
    for (Placeholder& placeholder : placeholders)
        byFillOrder.push_back(&placeholder);
    std::stable_sort(byFillOrder.begin(), byFillOrder.end(),
                     [](const Placeholder* a, const Placeholder* b) { return a->digit < b->digit; });
    const std::size_t filled = std::min(byFillOrder.size(), arguments.size());
    // For "%2-%1-%1" with A, B and C the fill order is the two "%1" from the left and then "%2",
    // which therefore gets C: the result is "C-A-B".
    for (std::size_t i = 0; i < filled; ++i)
        byFillOrder[i]->argument = i + 1;

    std::string out;
    out.reserve(m_text.size());
    std::size_t copied = 0;
    for (const Placeholder& placeholder : placeholders) {
        if (placeholder.argument == 0)
            continue;
        out.append(m_text, copied, placeholder.position - copied);
        out += arguments[placeholder.argument - 1].m_text;
        copied = placeholder.position + 2;
    }
    out.append(m_text, copied, std::string::npos);
    // Arguments left without a placeholder collect at the end, as arg() does.
    for (std::size_t i = filled; i < arguments.size(); ++i)
        out += arguments[i].m_text;
    return fromStd(std::move(out));
}

String String::arg(const char* a) const {
    return arg(String(a));
}

String String::arg(char a) const {
    return arg(String(a));
}

String String::arg(short a, int base, checked_value<unsigned int> minDigits) const {
    return arg(number(static_cast<int>(a), base, minDigits));
}

String String::arg(unsigned short a, int base, checked_value<unsigned int> minDigits) const {
    return arg(number(static_cast<int>(a), base, minDigits));
}

String String::arg(int a, int base, checked_value<unsigned int> minDigits) const {
    // As unsigned, a negative value in base 16 is written as its 32-bit pattern, -1 as FFFFFFFF;
    // number(int) would write a minus sign and the magnitude.
    if (base == 16)
        return arg(number(static_cast<unsigned int>(a), base, minDigits));
    return arg(number(a, base, minDigits));
}

// long is 64 bits here; values that fit 32 bits format as they always did,
// wider ones keep all their digits.
String String::arg(long a, int base, checked_value<unsigned int> minDigits) const {
    if (a >= INT32_MIN && a <= INT32_MAX)
        return arg(static_cast<int>(a), base, minDigits);
    return arg(static_cast<long long>(a), base, minDigits);
}

String String::arg(unsigned int a, int base, checked_value<unsigned int> minDigits) const {
    return arg(number(a, base, minDigits));
}

String String::arg(unsigned long a, int base, checked_value<unsigned int> minDigits) const {
    if (a <= UINT32_MAX)
        return arg(static_cast<unsigned int>(a), base, minDigits);
    return arg(static_cast<unsigned long long>(a), base, minDigits);
}

String String::arg(long long a, int base, checked_value<unsigned int> minDigits) const {
    return arg(number(a, base, minDigits));
}

String String::arg(unsigned long long a, int base, checked_value<unsigned int> minDigits) const {
    return arg(number(a, base, minDigits));
}

String String::arg(float a, int precision, checked_value<char> format) const {
    return arg(number(a, precision, format));
}

String String::arg(double a, int precision, checked_value<char> format) const {
    return arg(number(a, precision, format));
}

String String::number(int value, int base, checked_value<unsigned int> minDigits) {
    if (base < 2 || base > 36)
        base = 10;
    // The magnitude of INT_MIN does not fit an int, so take it unsigned.
    const unsigned int magnitude =
        value < 0 ? 0u - static_cast<unsigned int>(value) : static_cast<unsigned int>(value);
    // The zeros go in before the sign, so they stand between the sign and the digits.
    std::string text = digitsOf(magnitude, base);
    zeroFill(text, minDigits);
    if (value < 0)
        text.insert(0, 1, '-');
    return fromStd(std::move(text));
}

String String::number(unsigned int value, int base, checked_value<unsigned int> minDigits) {
    if (base < 2 || base > 36)
        base = 10;
    std::string text = digitsOf(value, base);
    zeroFill(text, minDigits);
    return fromStd(std::move(text));
}

String String::number(long long value, int base, checked_value<unsigned int> minDigits) {
    std::string text;
    // In this width base 16 writes the 64-bit pattern without a sign, and any other base is taken
    // as 10.
    if (base == 16) {
        text = digitsOf(static_cast<unsigned long long>(value), 16);
    } else {
        const unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                                       : static_cast<unsigned long long>(value);
        text = digitsOf(magnitude, 10);
        if (value < 0)
            text.insert(0, 1, '-');
    }
    // The sign is taken off while zeros are added and put back afterwards, so -5 with a minimum of
    // 3 gives "-005" and not "0-5".
    if (minDigits.valid) {
        const bool negative = !text.empty() && text[0] == '-';
        if (negative)
            text.erase(0, 1);
        zeroFill(text, minDigits);
        if (negative)
            text.insert(0, 1, '-');
    }
    return fromStd(std::move(text));
}

String String::number(unsigned long long value, int base, checked_value<unsigned int> minDigits) {
    std::string text = digitsOf(value, base == 16 ? 16 : 10);
    zeroFill(text, minDigits);
    return fromStd(std::move(text));
}

String String::number(long value, int base, checked_value<unsigned int> minDigits) {
    // Values that fit 32 bits go to the int overload and so can use any base from 2 to 36; wider
    // ones are written in base 10 or 16.
    if (value >= INT32_MIN && value <= INT32_MAX)
        return number(static_cast<int>(value), base, minDigits);
    return number(static_cast<long long>(value), base, minDigits);
}

String String::number(unsigned long value, int base, checked_value<unsigned int> minDigits) {
    if (value <= UINT32_MAX)
        return number(static_cast<unsigned int>(value), base, minDigits);
    return number(static_cast<unsigned long long>(value), base, minDigits);
}

String String::number(double value, int precision, checked_value<char> format) {
    char letter = 'f';
    // strchr() also finds the terminator of its list, so a NUL format needs its own test. An
    // unknown letter falls back to "f".
    if (format.valid && std::strchr("efgEFG", format.value) && format.value != '\0')
        letter = format.value;
    char spec[16];
    // The cap of 99 keeps the specification short enough for spec. A negative precision leaves it
    // out, and printf then uses six digits.
    if (precision >= 0)
        std::snprintf(spec, sizeof(spec), "%%.%d%c", std::min(precision, 99), letter);
    else
        std::snprintf(spec, sizeof(spec), "%%%c", letter);

    // Large enough for the longest output: a double in "f" form has at most 309 digits before the
    // point, and up to 99 follow it.
    char buffer[1024];
    // uselocale() changes the locale of the calling thread alone, so other threads are not
    // disturbed. The previous one must be put back before returning to the caller.
    const locale_t previous = uselocale(cLocale());
    std::snprintf(buffer, sizeof(buffer), spec, value);
    uselocale(previous);

    std::string text(buffer);
    const std::string& separator = decimalSeparator().m_text;
    // With "," as the user's separator, 3.5 at precision 2 is printed as "3.50" and becomes
    // "3,50".
    replaceAll(text, ".", separator);
    replaceAll(text, ",", separator);
    return fromStd(std::move(text));
}

String String::number(float value, int precision, checked_value<char> format) {
    return number(static_cast<double>(value), precision, format);
}

// ---------------------------------------------------------------------------
// Parsing

String String::normalizedForParsing() const {
    if (m_text.empty())
        return *this;
    const std::string d = cRuntimeDecimalPoint();
    // d cannot be both "." and ",", so the text is always trimmed and cut at
    // its first NUL, as a C string.
    std::string text = trimmed().m_text;
    text.resize(std::strlen(text.c_str()));
    replaceAll(text, ".", d);
    replaceAll(text, ",", d);
    replaceAll(text, decimalSeparator().m_text, d);

    const bool wide =
        std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    // Plain ASCII needs none of the conversions below.
    if (!wide)
        return fromStd(std::move(text));
    // The full-width and ideographic stops become d in the C runtime's own
    // bytes, which need not be UTF-8: the text around them is converted
    // apart.
    const std::u16string units = Util::utf8ToUtf16(text.data(), text.size());
    std::string out;
    std::u16string pending;
    for (char16_t u : units) {
        // Full-width digits map one to one onto ASCII digits: U+FF15 lies 5 after U+FF10 and
        // becomes "5".
        if (u >= 0xFF10 && u <= 0xFF19) {
            pending += static_cast<char16_t>(u'0' + (u - 0xFF10));
        } else if (u == 0x2212 || u == 0xFF0D) {
            pending += u'-';
        } else if (u == 0x3002 || u == 0xFF0E) {
            // What was collected so far must be written before d to keep the order. A full-width
            // "3.5" writes "3", then d, and leaves "5" for the flush after the loop.
            out += Util::utf16ToUtf8(pending.data(), pending.size());
            pending.clear();
            out += d;
        } else {
            pending += u;
        }
    }
    out += Util::utf16ToUtf8(pending.data(), pending.size());
    return fromStd(std::move(out));
}

checked_value<int> String::toInt(int base) const {
    const String prepared = normalizedForParsing();
    // Empty or blank text counts as 0 here, while toUInt() reports it as invalid.
    if (prepared.isEmpty())
        return 0;
    bool negative = false;
    const checked_value<unsigned int> magnitude = parseMagnitude(prepared.m_text, base, true, negative);
    if (!magnitude.valid)
        return {};
    if (negative) {
        // A negative number may have a magnitude one larger than a positive one. For 2147483648
        // the unsigned negation gives the same bits, which as an int are -2147483648.
        if (magnitude.value > 2147483648u)
            return {};
        return static_cast<int>(0u - magnitude.value);
    }
    if (magnitude.value > 2147483647u)
        return {};
    return static_cast<int>(magnitude.value);
}

checked_value<unsigned int> String::toUInt(int base) const {
    const String prepared = normalizedForParsing();
    if (prepared.isEmpty())
        return {};
    bool negative = false;
    // A minus is not accepted, so "-1" is invalid and does not wrap to a large value; the flag is
    // there just to satisfy the call.
    return parseMagnitude(prepared.m_text, base, false, negative);
}

checked_value<double> String::toDouble() const {
    if (m_text.empty())
        return {};
    const String prepared = normalizedForParsing();
    const char* begin = prepared.c_str();
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(begin, &end);
    // The whole text must have been read: "1.5x" stops at the x and is invalid.
    if (end != begin + prepared.length())
        return {};
    return value;
}

checked_value<float> String::toFloat() const {
    const checked_value<double> d = toDouble();
    if (!d.valid)
        return {};
    return static_cast<float>(d.value);
}

checked_value<float> String::toFloatNotNaN() const {
    const checked_value<float> f = toFloat();
    // NaN is the one value that differs from itself. strtod() accepts the word "nan", so such a
    // text reaches this test; infinity passes.
    if (!f.valid || f.value != f.value)
        return {};
    return f;
}

const String& String::decimalSeparator() {
    return decimalSeparatorStorage();
}

void String::setDecimalSeparatorForTesting(const String& separator) {
    // Replaces the shared value that number() and normalizedForParsing() read, with no lock, so no
    // other thread may format or parse meanwhile. References from decimalSeparator() see the new
    // text.
    decimalSeparatorStorage() = separator;
}
