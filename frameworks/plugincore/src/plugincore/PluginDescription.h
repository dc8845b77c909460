#pragma once

#include <cstddef>
#include <cstdint>

class PluginDefinition;

// What selector 0 tells the wrapper about the plug-in before any instance
// exists: names, codes, versions, editor size and a row of flags and numbers
// whose meaning is the wrapper's. Allocated by the wrapper; binary interface,
// 7764 bytes, every offset pinned below. Texts are UTF-8, cut to the field
// size minus one on a character boundary and NUL-terminated; flags are 0 or
// 1; four-character codes are int32 with the first character in the most
// significant byte. The reserved ranges are never written.
struct PluginDescription {
    char makerName[64];
    char makerLegalName[256];
    char bundleIdentifierPrefix[256];
    char productCode[64];
    char productName[64];
    char productFullName[256];
    char versionText[64];
    std::int32_t versionNumber;
    std::int32_t buildNumber;
    std::int32_t recordWord1032;
    std::int32_t stateVersion;
    std::int32_t recordFlag1040; // 0 or 1
    std::int32_t recordFlag1044; // 0 or 1
    std::int32_t recordFlag1048; // 0 or 1
    std::int32_t recordFlag1052; // 0 or 1
    std::int32_t recordWord1056;
    std::int32_t recordWord1060;
    std::int32_t recordWord1064;
    std::int32_t recordFlag1068;  // 0 or 1
    std::int32_t recordFlag1072;  // 0 or 1
    std::int32_t recordFlag1076;  // 0 or 1
    std::int32_t recordFlag1080;  // 0 or 1
    std::int32_t recordFlag1084;  // 0 or 1
    std::int32_t recordFlag1088;  // 0 or 1
    std::int32_t recordFlag1092;  // 0 or 1
    std::int32_t recordFlag1096;  // 0 or 1
    std::int32_t recordFlag1100;  // 0 or 1
    std::int32_t recordFlag1104;  // 0 or 1
    std::int32_t recordFlag1108;  // 0 or 1
    std::int32_t recordFlag1112;  // 0 or 1
    std::int32_t recordFlag1116;  // 0 or 1
    std::int32_t recordFlag1120;  // 0 or 1
    std::int32_t recordFlag1124;  // 0 or 1
    std::int32_t recordFlag1128;  // 0 or 1
    std::int32_t recordFlag1132;  // 0 or 1
    std::uint8_t reserved1136[4]; // left as the wrapper wrote it
    std::int32_t recordFlag1140;  // 0 or 1
    std::int32_t recordFlag1144;  // 0 or 1
    std::int32_t editorWidth;
    std::int32_t editorHeight;
    char helpFilePath[1024];
    std::int32_t recordWord2180;
    char productCodeAlias[64];
    std::uint8_t reserved2248[52]; // left as the wrapper wrote it
    std::int32_t formatCodeA;
    std::int32_t recordWord2304;
    char makerAliases[1024];
    std::int32_t makerCodeA;
    char productAliases[1024];
    char recordText4360[1024];
    std::uint8_t reserved5384[1024]; // left as the wrapper wrote it
    std::int32_t formatCodeB;
    std::int32_t recordWord6412;
    std::int32_t recordFlag6416; // 0 or 1
    std::int32_t recordFlag6420; // 0 or 1
    std::int32_t recordFlag6424; // 0 or 1
    std::int32_t recordFlag6428; // 0 or 1
    std::int32_t recordFlag6432; // 0 or 1
    std::int32_t recordFlag6436; // 0 or 1
    std::int32_t recordFlag6440; // 0 or 1
    std::int32_t recordFlag6444; // 0 or 1
    std::int32_t recordFlag6448; // 0 or 1
    std::int32_t recordFlag6452; // 0 or 1
    std::int32_t recordWord6456;
    std::int32_t recordWord6460;
    std::int32_t recordWord6464;
    std::int32_t recordWord6468;
    std::int32_t recordWord6472;
    std::int32_t recordWord6476;
    std::int32_t recordWord6480;
    std::int32_t recordWord6484;
    std::int32_t recordWord6488;
    std::uint8_t reserved6492[4]; // left as the wrapper wrote it
    std::int32_t recordWord6496;
    std::int32_t recordWord6500;
    std::int32_t recordWord6504;
    std::int32_t recordWord6508;
    std::int32_t recordWord6512;
    std::int32_t recordWord6516;
    std::int32_t recordFlag6520; // 0 or 1
    char recordText6524[64];
    char recordText6588[64];
    std::int32_t componentType;
    std::int32_t componentManufacturer;
    std::int32_t componentSubtype;
    char productShortTitle[64];
    std::int32_t makerCodeC;
    std::int32_t formatCodeC;
    std::int32_t recordWord6736;
    char linkerMapPath[1024];
};

static_assert(offsetof(PluginDescription, makerName) == 0);
static_assert(offsetof(PluginDescription, makerLegalName) == 64);
static_assert(offsetof(PluginDescription, bundleIdentifierPrefix) == 320);
static_assert(offsetof(PluginDescription, productCode) == 576);
static_assert(offsetof(PluginDescription, productName) == 640);
static_assert(offsetof(PluginDescription, productFullName) == 704);
static_assert(offsetof(PluginDescription, versionText) == 960);
static_assert(offsetof(PluginDescription, versionNumber) == 1024);
static_assert(offsetof(PluginDescription, buildNumber) == 1028);
static_assert(offsetof(PluginDescription, recordWord1032) == 1032);
static_assert(offsetof(PluginDescription, stateVersion) == 1036);
static_assert(offsetof(PluginDescription, recordFlag1040) == 1040);
static_assert(offsetof(PluginDescription, recordFlag1044) == 1044);
static_assert(offsetof(PluginDescription, recordFlag1048) == 1048);
static_assert(offsetof(PluginDescription, recordFlag1052) == 1052);
static_assert(offsetof(PluginDescription, recordWord1056) == 1056);
static_assert(offsetof(PluginDescription, recordWord1060) == 1060);
static_assert(offsetof(PluginDescription, recordWord1064) == 1064);
static_assert(offsetof(PluginDescription, recordFlag1068) == 1068);
static_assert(offsetof(PluginDescription, recordFlag1072) == 1072);
static_assert(offsetof(PluginDescription, recordFlag1076) == 1076);
static_assert(offsetof(PluginDescription, recordFlag1080) == 1080);
static_assert(offsetof(PluginDescription, recordFlag1084) == 1084);
static_assert(offsetof(PluginDescription, recordFlag1088) == 1088);
static_assert(offsetof(PluginDescription, recordFlag1092) == 1092);
static_assert(offsetof(PluginDescription, recordFlag1096) == 1096);
static_assert(offsetof(PluginDescription, recordFlag1100) == 1100);
static_assert(offsetof(PluginDescription, recordFlag1104) == 1104);
static_assert(offsetof(PluginDescription, recordFlag1108) == 1108);
static_assert(offsetof(PluginDescription, recordFlag1112) == 1112);
static_assert(offsetof(PluginDescription, recordFlag1116) == 1116);
static_assert(offsetof(PluginDescription, recordFlag1120) == 1120);
static_assert(offsetof(PluginDescription, recordFlag1124) == 1124);
static_assert(offsetof(PluginDescription, recordFlag1128) == 1128);
static_assert(offsetof(PluginDescription, recordFlag1132) == 1132);
static_assert(offsetof(PluginDescription, recordFlag1140) == 1140);
static_assert(offsetof(PluginDescription, recordFlag1144) == 1144);
static_assert(offsetof(PluginDescription, editorWidth) == 1148);
static_assert(offsetof(PluginDescription, editorHeight) == 1152);
static_assert(offsetof(PluginDescription, helpFilePath) == 1156);
static_assert(offsetof(PluginDescription, recordWord2180) == 2180);
static_assert(offsetof(PluginDescription, productCodeAlias) == 2184);
static_assert(offsetof(PluginDescription, formatCodeA) == 2300);
static_assert(offsetof(PluginDescription, recordWord2304) == 2304);
static_assert(offsetof(PluginDescription, makerAliases) == 2308);
static_assert(offsetof(PluginDescription, makerCodeA) == 3332);
static_assert(offsetof(PluginDescription, productAliases) == 3336);
static_assert(offsetof(PluginDescription, recordText4360) == 4360);
static_assert(offsetof(PluginDescription, formatCodeB) == 6408);
static_assert(offsetof(PluginDescription, recordWord6412) == 6412);
static_assert(offsetof(PluginDescription, recordFlag6416) == 6416);
static_assert(offsetof(PluginDescription, recordFlag6420) == 6420);
static_assert(offsetof(PluginDescription, recordFlag6424) == 6424);
static_assert(offsetof(PluginDescription, recordFlag6428) == 6428);
static_assert(offsetof(PluginDescription, recordFlag6432) == 6432);
static_assert(offsetof(PluginDescription, recordFlag6436) == 6436);
static_assert(offsetof(PluginDescription, recordFlag6440) == 6440);
static_assert(offsetof(PluginDescription, recordFlag6444) == 6444);
static_assert(offsetof(PluginDescription, recordFlag6448) == 6448);
static_assert(offsetof(PluginDescription, recordFlag6452) == 6452);
static_assert(offsetof(PluginDescription, recordWord6456) == 6456);
static_assert(offsetof(PluginDescription, recordWord6460) == 6460);
static_assert(offsetof(PluginDescription, recordWord6464) == 6464);
static_assert(offsetof(PluginDescription, recordWord6468) == 6468);
static_assert(offsetof(PluginDescription, recordWord6472) == 6472);
static_assert(offsetof(PluginDescription, recordWord6476) == 6476);
static_assert(offsetof(PluginDescription, recordWord6480) == 6480);
static_assert(offsetof(PluginDescription, recordWord6484) == 6484);
static_assert(offsetof(PluginDescription, recordWord6488) == 6488);
static_assert(offsetof(PluginDescription, recordWord6496) == 6496);
static_assert(offsetof(PluginDescription, recordWord6500) == 6500);
static_assert(offsetof(PluginDescription, recordWord6504) == 6504);
static_assert(offsetof(PluginDescription, recordWord6508) == 6508);
static_assert(offsetof(PluginDescription, recordWord6512) == 6512);
static_assert(offsetof(PluginDescription, recordWord6516) == 6516);
static_assert(offsetof(PluginDescription, recordFlag6520) == 6520);
static_assert(offsetof(PluginDescription, recordText6524) == 6524);
static_assert(offsetof(PluginDescription, recordText6588) == 6588);
static_assert(offsetof(PluginDescription, componentType) == 6652);
static_assert(offsetof(PluginDescription, componentManufacturer) == 6656);
static_assert(offsetof(PluginDescription, componentSubtype) == 6660);
static_assert(offsetof(PluginDescription, productShortTitle) == 6664);
static_assert(offsetof(PluginDescription, makerCodeC) == 6728);
static_assert(offsetof(PluginDescription, formatCodeC) == 6732);
static_assert(offsetof(PluginDescription, recordWord6736) == 6736);
static_assert(offsetof(PluginDescription, linkerMapPath) == 6740);
static_assert(sizeof(PluginDescription) == 7764);

// Fills every field from the definition's query of the same name and leaves
// the reserved ranges and the bytes after each text's terminator as they were.
void fillPluginDescription(const PluginDefinition& definition, PluginDescription& description);

// Copies text into a field of fieldSize bytes: at most fieldSize - 1 bytes
// and a NUL; a multi-byte character cut at the end becomes NULs. A null text
// is the empty text. Nothing is written after the terminator.
void copyDescriptionText(char* field, std::size_t fieldSize, const char* text, std::size_t length);
