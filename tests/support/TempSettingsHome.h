#pragma once

#include "platform/WriteBehind.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

// Points XDG_CONFIG_HOME and HOME at a fresh temporary folder for the life of
// the object and puts the old values back afterwards, so no settings test can
// reach the real home. The folder and all in it are removed at the end, once
// what the process writes behind its callers is on disk (or given up on), so
// that none of it is written into the folder of the next test.
class TempSettingsHome {
public:
    TempSettingsHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kv-settings-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            ADD_FAILURE() << "cannot create a temporary folder";
        m_root = pattern;
        save("XDG_CONFIG_HOME", m_savedConfig);
        save("HOME", m_savedHome);
        ::setenv("XDG_CONFIG_HOME", configHome().c_str(), 1);
        ::setenv("HOME", (m_root / "home").c_str(), 1);
    }

    ~TempSettingsHome() {
        Platform::flushWritesBehind(std::chrono::seconds(30));
        restore("XDG_CONFIG_HOME", m_savedConfig);
        restore("HOME", m_savedHome);
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    TempSettingsHome(const TempSettingsHome&) = delete;
    TempSettingsHome& operator=(const TempSettingsHome&) = delete;

    const std::filesystem::path& root() const { return m_root; }
    std::filesystem::path configHome() const { return m_root / "config"; }
    // Where the store keeps the current user's documents.
    std::filesystem::path storeFolder() const { return configHome() / "quorlan" / "registry"; }

private:
    static void save(const char* name, std::optional<std::string>& slot) {
        if (const char* value = std::getenv(name))
            slot = value;
    }
    static void restore(const char* name, const std::optional<std::string>& slot) {
        if (slot)
            ::setenv(name, slot->c_str(), 1);
        else
            ::unsetenv(name);
    }

    std::filesystem::path m_root;
    std::optional<std::string> m_savedConfig;
    std::optional<std::string> m_savedHome;
};
