/*
 * Turns a product's definition, a set of virtual queries, into the flat fixed-size record the
 * wrapper reads. One pass asks each query that has a field and stores the answer: texts go through
 * a bounded UTF-8 copy, booleans become 0 or 1, and numbers and four-character codes become 32-bit
 * integers. Nothing is kept between calls and nothing is allocated for the record, which belongs
 * to the caller. Reserved ranges get no assignment, so whatever the caller put there survives.
 */
#include "plugincore/PluginDescription.h"

#include "kvbase/util/String.h"
#include "kvtext/Utf8.h"
#include "plugincore/PluginDefinition.h"

#include <cstring>

// Works in two cases: a text that fits is copied with one terminator, and a longer one is cut on a
// character boundary with the gap up to the last byte zeroed. The length counts bytes, not
// characters, and the text needs no terminator of its own.
void copyDescriptionText(char* field, std::size_t fieldSize, const char* text, std::size_t length) {
    // With no room even for the terminator nothing may be written; this also keeps the subtraction
    // below from wrapping around to a huge limit.
    if (fieldSize == 0)
        return;
    // One byte stays reserved for the NUL: a 64-byte field takes 63 bytes of text.
    const std::size_t limit = fieldSize - 1;
    // Whatever length came with a null pointer is ignored, so the short path below writes just the
    // terminator.
    if (!text)
        length = 0;
    // A text of exactly the limit still fits whole: 63 bytes in a 64-byte field put the NUL at
    // index 63.
    if (length <= limit) {
        // memcpy must not be given a null pointer, even for zero bytes.
        if (length > 0)
            std::memcpy(field, text, length);
        // Only this one byte follows the text, so a shorter text written over a longer one leaves
        // the old tail behind the NUL.
        field[length] = '\0';
        return;
    }
    // A character whose last bytes fall behind the cut is dropped whole: its
    // leading bytes become NULs.
    const std::size_t cut = Util::utf8CutPosition(text, limit);
    // Relies on the cut not exceeding the limit; otherwise the size of the fill below would wrap
    // around.
    std::memcpy(field, text, cut);
    // For a 64-byte field and a two-byte character at bytes 62 and 63, the cut is 62: byte 62 is
    // zeroed here and byte 63 by the terminator.
    std::memset(field + cut, 0, limit - cut);
    field[limit] = '\0';
}

namespace {

// The field size is deduced from the array type, so resizing a field in the record changes its
// limit here too, and a bare pointer does not compile.
template <std::size_t N>
void putText(char (&field)[N], const String& text) {
    // The String may be a temporary returned by a query; it lives until the caller's full
    // expression ends, so the pointer stays valid during the copy.
    copyDescriptionText(field, N, text.c_str(), text.length());
}

} // namespace

// Each query is asked once and its answer stored at once, so the definition need not outlive the
// call. A field added to the record needs its own line here, or it keeps the caller's bytes.
void fillPluginDescription(const PluginDefinition& definition, PluginDescription& description) {
    PluginDescription& d = description;
    putText(d.makerName, definition.makerName());
    putText(d.makerLegalName, definition.makerLegalName());
    putText(d.bundleIdentifierPrefix, definition.bundleIdentifierPrefix());
    putText(d.productCode, definition.productCode());
    putText(d.productName, definition.productName());
    putText(d.productFullName, definition.productFullName());
    putText(d.versionText, definition.versionText());
    d.versionNumber = static_cast<std::int32_t>(definition.versionNumber());
    d.buildNumber = static_cast<std::int32_t>(definition.buildNumber());
    d.recordWord1032 = static_cast<std::int32_t>(definition.recordWord1032());
    d.stateVersion = static_cast<std::int32_t>(definition.stateVersion());
    // Flags are widened to full 32-bit words, as the record's layout demands; storing a one-byte
    // bool would not fill the field.
    d.recordFlag1040 = definition.recordFlag1040() ? 1 : 0;
    d.recordFlag1044 = definition.recordFlag1044() ? 1 : 0;
    d.recordFlag1048 = definition.recordFlag1048() ? 1 : 0;
    d.recordFlag1052 = definition.recordFlag1052() ? 1 : 0;
    d.recordWord1056 = static_cast<std::int32_t>(definition.recordWord1056());
    d.recordWord1060 = static_cast<std::int32_t>(definition.recordWord1060());
    d.recordWord1064 = static_cast<std::int32_t>(definition.recordWord1064());
    d.recordFlag1068 = definition.recordFlag1068() ? 1 : 0;
    d.recordFlag1072 = definition.recordFlag1072() ? 1 : 0;
    d.recordFlag1076 = definition.recordFlag1076() ? 1 : 0;
    d.recordFlag1080 = definition.recordFlag1080() ? 1 : 0;
    d.recordFlag1084 = definition.recordFlag1084() ? 1 : 0;
    d.recordFlag1088 = definition.recordFlag1088() ? 1 : 0;
    d.recordFlag1092 = definition.recordFlag1092() ? 1 : 0;
    d.recordFlag1096 = definition.recordFlag1096() ? 1 : 0;
    d.recordFlag1100 = definition.recordFlag1100() ? 1 : 0;
    d.recordFlag1104 = definition.recordFlag1104() ? 1 : 0;
    d.recordFlag1108 = definition.recordFlag1108() ? 1 : 0;
    d.recordFlag1112 = definition.recordFlag1112() ? 1 : 0;
    d.recordFlag1116 = definition.recordFlag1116() ? 1 : 0;
    d.recordFlag1120 = definition.recordFlag1120() ? 1 : 0;
    d.recordFlag1124 = definition.recordFlag1124() ? 1 : 0;
    d.recordFlag1128 = definition.recordFlag1128() ? 1 : 0;
    d.recordFlag1132 = definition.recordFlag1132() ? 1 : 0;
    // The four bytes at 1136, between the previous flag and this one, are reserved and skipped.
    d.recordFlag1140 = definition.recordFlag1140() ? 1 : 0;
    // Unless overridden, this answer is derived from recordWord1056: the default word 0 gives 1,
    // any other word gives 0.
    d.recordFlag1144 = definition.recordFlag1144() ? 1 : 0;
    // Only the plain editor size goes into the record; the definition's minimum and maximum sizes
    // have no field here.
    d.editorWidth = static_cast<std::int32_t>(definition.editorWidth());
    d.editorHeight = static_cast<std::int32_t>(definition.editorHeight());
    // A null String and an empty one look the same in the record: both leave a NUL in the first
    // byte.
    putText(d.helpFilePath, definition.helpFilePath());
    d.recordWord2180 = static_cast<std::int32_t>(definition.recordWord2180());
    putText(d.productCodeAlias, definition.productCodeAlias());
    // The unsigned code keeps its bit pattern when stored as signed, so a first byte of 0x80 or
    // above would read as a negative number.
    d.formatCodeA = static_cast<std::int32_t>(definition.formatCodeA());
    d.recordWord2304 = static_cast<std::int32_t>(definition.recordWord2304());
    putText(d.makerAliases, definition.makerAliases());
    d.makerCodeA = static_cast<std::int32_t>(definition.makerCodeA());
    putText(d.productAliases, definition.productAliases());
    putText(d.recordText4360, definition.recordText4360());
    d.formatCodeB = static_cast<std::int32_t>(definition.formatCodeB());
    d.recordWord6412 = static_cast<std::int32_t>(definition.recordWord6412());
    d.recordFlag6416 = definition.recordFlag6416() ? 1 : 0;
    // By default repeats the answer of recordFlag6416, so a product overriding only that one
    // changes both fields.
    d.recordFlag6420 = definition.recordFlag6420() ? 1 : 0;
    d.recordFlag6424 = definition.recordFlag6424() ? 1 : 0;
    d.recordFlag6428 = definition.recordFlag6428() ? 1 : 0;
    d.recordFlag6432 = definition.recordFlag6432() ? 1 : 0;
    d.recordFlag6436 = definition.recordFlag6436() ? 1 : 0;
    d.recordFlag6440 = definition.recordFlag6440() ? 1 : 0;
    d.recordFlag6444 = definition.recordFlag6444() ? 1 : 0;
    d.recordFlag6448 = definition.recordFlag6448() ? 1 : 0;
    d.recordFlag6452 = definition.recordFlag6452() ? 1 : 0;
    d.recordWord6456 = static_cast<std::int32_t>(definition.recordWord6456());
    d.recordWord6460 = static_cast<std::int32_t>(definition.recordWord6460());
    d.recordWord6464 = static_cast<std::int32_t>(definition.recordWord6464());
    d.recordWord6468 = static_cast<std::int32_t>(definition.recordWord6468());
    d.recordWord6472 = static_cast<std::int32_t>(definition.recordWord6472());
    d.recordWord6476 = static_cast<std::int32_t>(definition.recordWord6476());
    d.recordWord6480 = static_cast<std::int32_t>(definition.recordWord6480());
    d.recordWord6484 = static_cast<std::int32_t>(definition.recordWord6484());
    d.recordWord6488 = static_cast<std::int32_t>(definition.recordWord6488());
    d.recordWord6496 = static_cast<std::int32_t>(definition.recordWord6496());
    d.recordWord6500 = static_cast<std::int32_t>(definition.recordWord6500());
    d.recordWord6504 = static_cast<std::int32_t>(definition.recordWord6504());
    d.recordWord6508 = static_cast<std::int32_t>(definition.recordWord6508());
    d.recordWord6512 = static_cast<std::int32_t>(definition.recordWord6512());
    d.recordWord6516 = static_cast<std::int32_t>(definition.recordWord6516());
    d.recordFlag6520 = definition.recordFlag6520() ? 1 : 0;
    putText(d.recordText6524, definition.recordText6524());
    putText(d.recordText6588, definition.recordText6588());
    // The default "aufx" is stored as the number 0x61756678; in little-endian memory its bytes
    // therefore lie in reverse order.
    d.componentType = static_cast<std::int32_t>(definition.componentType());
    d.componentManufacturer = static_cast<std::int32_t>(definition.componentManufacturer());
    d.componentSubtype = static_cast<std::int32_t>(definition.componentSubtype());
    putText(d.productShortTitle, definition.productShortTitle());
    d.makerCodeC = static_cast<std::int32_t>(definition.makerCodeC());
    d.formatCodeC = static_cast<std::int32_t>(definition.formatCodeC());
    d.recordWord6736 = static_cast<std::int32_t>(definition.recordWord6736());
    // The last field: its 1024 bytes start at 6740 and end exactly at the record's size of 7764.
    putText(d.linkerMapPath, definition.linkerMapPath());
}
