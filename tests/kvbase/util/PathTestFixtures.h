/*
 * Scope guards for tests that touch process-wide or disk state: each changes something in its
 * constructor and undoes it in its destructor, so cleanup also happens when a test returns early.
 * Guards that depend on each other must be nested, with the temporary folder outliving a change of
 * directory into it. The environment and the current directory belong to the whole process, so the
 * guards do not isolate threads from each other.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include <unistd.h>

namespace PathTestFixtures {

// A fresh folder under the system temp folder, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        // A relative TMPDIR is ignored, since the stored path would point elsewhere once a test
        // changes the current directory.
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && base[0] == '/' ? base : "/tmp") + "/kvpath-XXXXXX";
        // mkdtemp overwrites the X characters in place, so the pattern then holds the real name.
        // On failure the path stays empty, which tests check before using the folder.
        m_path = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    // A copy would delete the folder while the other object still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder without a trailing "/".
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Sets or unsets one environment variable for the life of the guard.
class EnvironmentGuard {
public:
    EnvironmentGuard(const char* name, const char* value)
        : m_name(name) {
        // The old value is copied before the change, because setenv may invalidate the pointer
        // from getenv.
        if (const char* old = std::getenv(name))
            m_saved = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    EnvironmentGuard(const char* name, const std::string& value)
        : EnvironmentGuard(name, value.c_str()) {}
    ~EnvironmentGuard() {
        if (m_saved)
            setenv(m_name.c_str(), m_saved->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

private:
    std::string m_name;
    // Empty means the variable was not set, which differs from being set to empty text; the
    // destructor unsets it in the first case.
    std::optional<std::string> m_saved;
};

// Changes the current directory for the life of the guard.
class CurrentDirectoryGuard {
public:
    explicit CurrentDirectoryGuard(const std::string& folder)
        : m_saved(std::filesystem::current_path()) {
        // Throws if the folder cannot be entered. The destructor does not run then, and the
        // directory is unchanged.
        std::filesystem::current_path(folder);
    }
    ~CurrentDirectoryGuard() {
        std::error_code ignored;
        std::filesystem::current_path(m_saved, ignored);
    }
    CurrentDirectoryGuard(const CurrentDirectoryGuard&) = delete;
    CurrentDirectoryGuard& operator=(const CurrentDirectoryGuard&) = delete;

private:
    std::filesystem::path m_saved;
};

} // namespace PathTestFixtures
