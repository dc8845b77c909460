#pragma once

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// A fresh temporary folder for file and stream tests, removed with all in it
// at the end, with helpers to lay down and read back raw file bytes without
// going through the code under test.
class StreamTestFolder {
public:
    std::string path(const std::string& name) const { return (m_folder.path() / name).string(); }

    static void put(const std::string& path, const std::vector<std::uint8_t>& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    static void put(const std::string& path, const std::string& text) {
        put(path, std::vector<std::uint8_t>(text.begin(), text.end()));
    }

    static std::vector<std::uint8_t> bytesOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>());
    }

    static std::string textOf(const std::string& path) {
        const std::vector<std::uint8_t> bytes = bytesOf(path);
        return std::string(bytes.begin(), bytes.end());
    }

private:
    TestSupport::TempFolder m_folder{"kv-streams"};
};
