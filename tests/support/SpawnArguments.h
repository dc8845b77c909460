#pragma once

#include <string>
#include <vector>

namespace TestSupport {

// The argument vector posix_spawn takes: pointers into the strings, which
// must outlive it, and a null at the end. posix_spawn copies what it reads,
// so the const_cast never lets a string be written.
inline std::vector<char*> spawnArguments(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

} // namespace TestSupport
