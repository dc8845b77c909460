#pragma once

#include "support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace TestSupport {

// A locale compiled with localedef from the system's locale sources (the
// package "locales") into a temporary folder of its own, for the life of
// the object: with LOCPATH naming folder(), the C library of this process
// (setlocale, newlocale) or of a program it starts finds it under name().
// The user's own locales are never touched.
class CompiledLocale {
public:
    // source: the locale's source name ("ps_AF"); charmap its character set.
    explicit CompiledLocale(const std::string& source, const std::string& charmap = "UTF-8")
        : m_folder("kv-locale")
        , m_name(source + "." + charmap) {
        const std::filesystem::path made = m_folder.path() / m_name;
        // -c: warnings about the source (its own business) do not stop it.
        const std::string command =
            "localedef -c -i '" + source + "' -f '" + charmap + "' '" + made.string() + "' >/dev/null 2>&1";
        std::system(command.c_str());
        m_made = std::filesystem::exists(made / "LC_NUMERIC");
    }

    // Whether localedef made it (the sources may be missing).
    explicit operator bool() const { return m_made; }
    std::string folder() const { return m_folder.path().string(); }
    const std::string& name() const { return m_name; }

private:
    TempFolder m_folder;
    std::string m_name;
    bool m_made = false;
};

} // namespace TestSupport
