/*
 * Prints a PluginDescription as text, driven by a table rather than by code for each member. The
 * KV_ macros record every listed member's name, offset and kind; printDescription walks that
 * table, reads the values from the record's raw bytes and formats each according to its kind.
 * formatText stands apart and only maps a format number to its name.
 */
#include "DescriptionPrinter.h"

#include "plugincore/PluginDescription.h"

#include <cstddef>
#include <cstring>
#include <iomanip>
#include <sstream>

namespace TestHost {

namespace {

// Quotes a fixed-size text field, stopping at the first NUL or after size bytes, whichever comes
// first. A field filled to its last byte therefore needs no terminator.
std::string quoted(const char* text, std::size_t size) {
    std::string result = "\"";
    for (std::size_t i = 0; i < size && text[i]; ++i) {
        // Unsigned, so that bytes from 0x80 up do not count as control characters: they pass
        // through unchanged, while 0x1b becomes \x1b.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n')
            result += "\\n";
        else if (c == '"' || c == '\\')
            result += std::string("\\") + static_cast<char>(c);
        else if (c < 0x20)
            result += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
        else
            result += static_cast<char>(c);
    }
    return result + "\"";
}

std::string fourCharText(std::int32_t word) {
    const auto value = static_cast<std::uint32_t>(word);
    std::string text = "'";
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((value >> shift) & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    std::ostringstream hex;
    // setw holds only for the next item, so it must stand after the text and directly before the
    // value.
    hex << text << "' (0x" << std::hex << std::setw(8) << std::setfill('0') << value << ")";
    return hex.str();
}

// Decides how printDescription reads and shows a field: Text as characters in place, the others as
// a 4-byte integer. Word and Flag print alike, so a flag other than 0 or 1 shows its actual
// number.
enum class FieldKind { Text, Word, Flag, Code };

// One row of the table. Only Text uses size, as the limit for quoted; the other kinds are always
// read as four bytes.
struct Field {
    const char* name;
    std::size_t offset;
    std::size_t size;
    FieldKind kind;
};

// #f turns the member's name into the printed label, so renaming a member changes the output too.
// sizeof takes the whole array, which makes the member's declared length the limit for reading it.
#define KV_TEXT(f)                                                                                           \
    Field {                                                                                                  \
#f, offsetof(PluginDescription, f), sizeof(PluginDescription::f), FieldKind::Text                    \
    }
// The 4 matches the std::int32_t that printDescription copies; a member of another width does not
// belong in this macro or the two below.
#define KV_WORD(f)                                                                                           \
    Field {                                                                                                  \
#f, offsetof(PluginDescription, f), 4, FieldKind::Word                                               \
    }
#define KV_FLAG(f)                                                                                           \
    Field {                                                                                                  \
#f, offsetof(PluginDescription, f), 4, FieldKind::Flag                                               \
    }
#define KV_CODE(f)                                                                                           \
    Field {                                                                                                  \
#f, offsetof(PluginDescription, f), 4, FieldKind::Code                                               \
    }

// Lines are printed in this order, whatever the offsets are. A member added to PluginDescription
// appears in the output only once it has an entry here, with the macro that suits its type.
const Field kFields[] = {
    KV_TEXT(makerName),
    KV_TEXT(makerLegalName),
    KV_TEXT(bundleIdentifierPrefix),
    KV_TEXT(productCode),
    KV_TEXT(productName),
    KV_TEXT(productFullName),
    KV_TEXT(versionText),
    KV_WORD(versionNumber),
    KV_WORD(buildNumber),
    KV_WORD(recordWord1032),
    KV_WORD(stateVersion),
    KV_FLAG(recordFlag1040),
    KV_FLAG(recordFlag1044),
    KV_FLAG(recordFlag1048),
    KV_FLAG(recordFlag1052),
    KV_WORD(recordWord1056),
    KV_WORD(recordWord1060),
    KV_WORD(recordWord1064),
    KV_FLAG(recordFlag1068),
    KV_FLAG(recordFlag1072),
    KV_FLAG(recordFlag1076),
    KV_FLAG(recordFlag1080),
    KV_FLAG(recordFlag1084),
    KV_FLAG(recordFlag1088),
    KV_FLAG(recordFlag1092),
    KV_FLAG(recordFlag1096),
    KV_FLAG(recordFlag1100),
    KV_FLAG(recordFlag1104),
    KV_FLAG(recordFlag1108),
    KV_FLAG(recordFlag1112),
    KV_FLAG(recordFlag1116),
    KV_FLAG(recordFlag1120),
    KV_FLAG(recordFlag1124),
    KV_FLAG(recordFlag1128),
    KV_FLAG(recordFlag1132),
    KV_FLAG(recordFlag1140),
    KV_FLAG(recordFlag1144),
    KV_WORD(editorWidth),
    KV_WORD(editorHeight),
    KV_TEXT(helpFilePath),
    KV_WORD(recordWord2180),
    KV_TEXT(productCodeAlias),
    KV_CODE(formatCodeA),
    KV_WORD(recordWord2304),
    KV_TEXT(makerAliases),
    KV_CODE(makerCodeA),
    KV_TEXT(productAliases),
    KV_TEXT(recordText4360),
    KV_CODE(formatCodeB),
    KV_WORD(recordWord6412),
    KV_FLAG(recordFlag6416),
    KV_FLAG(recordFlag6420),
    KV_FLAG(recordFlag6424),
    KV_FLAG(recordFlag6428),
    KV_FLAG(recordFlag6432),
    KV_FLAG(recordFlag6436),
    KV_FLAG(recordFlag6440),
    KV_FLAG(recordFlag6444),
    KV_FLAG(recordFlag6448),
    KV_FLAG(recordFlag6452),
    KV_WORD(recordWord6456),
    KV_WORD(recordWord6460),
    KV_WORD(recordWord6464),
    KV_WORD(recordWord6468),
    KV_WORD(recordWord6472),
    KV_WORD(recordWord6476),
    KV_WORD(recordWord6480),
    KV_WORD(recordWord6484),
    KV_WORD(recordWord6488),
    KV_WORD(recordWord6496),
    KV_WORD(recordWord6500),
    KV_WORD(recordWord6504),
    KV_WORD(recordWord6508),
    KV_WORD(recordWord6512),
    KV_WORD(recordWord6516),
    KV_FLAG(recordFlag6520),
    KV_TEXT(recordText6524),
    KV_TEXT(recordText6588),
    KV_CODE(componentType),
    KV_CODE(componentManufacturer),
    KV_CODE(componentSubtype),
    KV_TEXT(productShortTitle),
    KV_CODE(makerCodeC),
    KV_CODE(formatCodeC),
    KV_WORD(recordWord6736),
    KV_TEXT(linkerMapPath),
};

#undef KV_TEXT
#undef KV_WORD
#undef KV_FLAG
#undef KV_CODE

} // namespace

// Format numbers index the table directly, so the order of the names matters, and the bound 12
// must follow the table's length. 0 gives "SA" and 11 gives "VST3", while -1 and 12 give "?".
std::string formatText(std::int32_t format) {
    static const char* const names[] = {"SA",     "DX",     "VST",    "DPM-RT", "DPM-AS", "TDM",
                                        "AAX-RT", "AAX-AS", "AAX-TI", "AU",     "MAS",    "VST3"};
    return format >= 0 && format < 12 ? names[format] : "?";
}

void printDescription(const PluginDescription& description, std::ostream& out) {
    // The table holds byte offsets, so the record is addressed as bytes.
    const auto* bytes = reinterpret_cast<const char*>(&description);
    for (const Field& field : kFields) {
        // Width applies to one item, but base, case, fill and alignment stay set on the stream.
        // They are put back within the line, or the name would be padded with zeros and the value
        // printed in hexadecimal. An offset of 1032 prints as 0x0408.
        out << "  0x" << std::hex << std::uppercase << std::setw(4) << std::setfill('0') << field.offset
            << std::dec << std::nouppercase << std::setfill(' ') << "  " << std::left << std::setw(24)
            << field.name << std::right << " ";
        std::int32_t word = 0;
        // Copying the bytes works for any 4-byte member, whatever its declared type. A Text field
        // is skipped, as it may be shorter than a word.
        if (field.kind != FieldKind::Text)
            std::memcpy(&word, bytes + field.offset, sizeof word);
        switch (field.kind) {
        case FieldKind::Text:
            out << quoted(bytes + field.offset, field.size);
            break;
        case FieldKind::Word:
        case FieldKind::Flag:
            out << word;
            break;
        case FieldKind::Code:
            out << fourCharText(word);
            break;
        }
        out << "\n";
    }
}

} // namespace TestHost
