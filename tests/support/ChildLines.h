#pragma once

#include "support/ChildProcess.h"
#include "support/FileText.h"

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

namespace TestSupport {

// What a child started with its output in <folder>/child.out and
// <folder>/child.err prints, read as it goes: the answer lines of a child
// that carries out commands one by one.
class ChildLines {
public:
    explicit ChildLines(std::filesystem::path folder)
        : m_folder(std::move(folder)) {}

    // The child's line that starts with `head`, once printed; empty when it
    // did not come (the child ended, or the bound ran out).
    std::string lineOf(ChildProcess& child, const std::string& head, std::chrono::milliseconds bound) {
        const std::regex line("(^|\n)" + head + "([^\n]*)\n");
        std::smatch found;
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;) {
            m_out = readFileText(m_folder / "child.out");
            if (std::regex_search(m_out, found, line))
                return head + found[2].str();
            if (child.waitFor(std::chrono::milliseconds(0)) || std::chrono::steady_clock::now() > deadline)
                return "";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // All it printed so far, its standard error last: for a failure's message.
    std::string output() const { return m_out + readFileText(m_folder / "child.err"); }

private:
    std::filesystem::path m_folder;
    std::string m_out;
};

} // namespace TestSupport
