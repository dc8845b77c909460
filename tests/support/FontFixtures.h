#pragma once

// Font files the tests draw with, from the Debian packages that
// scripts/install-deps.sh installs (fonts-dejavu-core, fonts-liberation2,
// fonts-noto-cjk, fonts-tlwg-garuda-ttf). Never copied into the repository.
namespace FontFixtures {

inline constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kDejaVuSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
inline constexpr const char* kLiberationSans =
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
// A collection: Japanese, Korean, Simplified and Traditional Chinese, Hong
// Kong faces, then the monospaced ones.
inline constexpr const char* kNotoSansCJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
// Thai, which none of the others has.
inline constexpr const char* kGaruda = "/usr/share/fonts/truetype/tlwg/Garuda.ttf";

} // namespace FontFixtures
