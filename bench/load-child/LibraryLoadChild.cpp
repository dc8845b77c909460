// The process the load benchmark starts for each load: a C++ program with
// nothing loaded beyond the C++ runtime, as a host is before it loads its
// first plug-in. It loads the library named on its command line with every
// symbol bound, prints the time that took, the size of what is mapped and
// the shared objects mapped, and ends. With "describe" after the library it
// then makes its first call, as a host's scan does (the product's
// description), and prints its time too: the plug-in's core starts at that
// call.

#include "plugincore/HostCallbackRecords.h"
#include "plugincore/PluginCoreCallback.h"

#include <dlfcn.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>

namespace {

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

bool describe(void* handle) {
    const auto callback = reinterpret_cast<PluginCoreCallbackFunction>(dlsym(handle, "PluginCoreCallback"));
    if (!callback)
        return false;
    auto record = std::make_unique<DescribeRecord>();
    std::memset(record.get(), 0, sizeof *record);
    std::strcpy(record->key.name, "De6Redariz");
    record->key.format = 11;
    auto bytes = std::make_unique<std::array<unsigned char, 7764>>();
    record->description = reinterpret_cast<PluginDescription*>(bytes->data());
    return callback(1079, 0, 1, nullptr, record.get()) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    const auto start = std::chrono::steady_clock::now();
    void* handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    const double loadMs = millisecondsSince(start);
    if (!handle) {
        std::printf("error %s\n", dlerror());
        return 1;
    }
    std::printf("ms %.3f\n", loadMs);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    std::set<std::string> files;
    double mappedBytes = 0;
    while (std::getline(maps, line)) {
        unsigned long low = 0;
        unsigned long high = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx", &low, &high) == 2)
            mappedBytes += static_cast<double>(high - low);
        const auto slash = line.find('/');
        if (slash != std::string::npos && line.find(".so") != std::string::npos)
            files.insert(line.substr(slash));
    }
    std::printf("mapped %.0f\n", mappedBytes);
    for (const std::string& file : files)
        std::printf("file %s\n", file.c_str());
    if (argc > 2 && std::strcmp(argv[2], "describe") == 0) {
        const auto called = std::chrono::steady_clock::now();
        if (!describe(handle)) {
            std::printf("error the first call failed\n");
            return 1;
        }
        std::printf("first_call_ms %.3f\n", millisecondsSince(called));
    }
    std::fflush(stdout);
    return 0;
}
