#pragma once

#include <string>
#include <string_view>
#include <vector>

// The names of the file settings store: how key and value names compare, which
// names it accepts and which document file holds a top-level key.
namespace Platform::SettingsFiles {

constexpr const char* kDocumentSuffix = ".json";

// A-Z folded to a-z and nothing else: names compare without regard to case
// the way the registry's ASCII names do.
std::string fold(std::string_view name);

// Names end up as JSON member names, so they must be text JSON can carry
// unchanged; the registry's names are UTF-16 and never hold a NUL either.
bool isValidName(std::string_view name);

// The components of a "\"-separated key path; empty components are dropped.
std::vector<std::string> splitKeyPath(const std::string& path);

// The top key's name with A-Z folded to a-z and every byte other than a-z,
// 0-9, "-" and "_" written as "%XX", then the suffix.
std::string documentFileName(const std::string& topKeyName);

} // namespace Platform::SettingsFiles
