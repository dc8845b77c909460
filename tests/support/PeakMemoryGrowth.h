#pragma once

#include <fstream>
#include <string>

// The growth of the process's peak resident memory from the construction
// on: the kernel's high-water mark is set back to the current size first,
// so a large allocation earlier in the same process cannot hide one made
// here. Memory shows once it is touched: a byte vector is zeroed when it is
// sized, a decoder writes its rows.
class PeakMemoryGrowth {
public:
    PeakMemoryGrowth() {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
        reset.flush();
        m_available = static_cast<bool>(reset);
        m_start = statusKilobytes("VmHWM:");
    }

    // False where the kernel does not let the mark be set back.
    bool available() const { return m_available && m_start >= 0; }
    long kilobytes() const { return statusKilobytes("VmHWM:") - m_start; }

private:
    static long statusKilobytes(const std::string& field) {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind(field, 0) == 0)
                return std::stol(line.substr(field.size()));
        }
        return -1;
    }

    bool m_available = false;
    long m_start = -1;
};
