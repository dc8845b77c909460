#include "TestHost.h"

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Ctrl-C ends the run the way its time running out would, so the summary is
// printed and the WAV file is complete.
extern "C" void stopRunning(int) {
    TestHost::requestStop();
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGINT, stopRunning);
    std::signal(SIGTERM, stopRunning);
    return TestHost::run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
