#include "platform/ThreadControl.h"

#include "platform/linux/NeverDestroyed.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace Platform {

namespace {

// Audio servers run their processing threads between 70 and 89; ours takes
// the low end of that band so the server that feeds the host stays ahead.
constexpr int kAudioRealTimePriority = 70;

// -15 (idle) is the weakest a nice value gets, 15 (time critical) the
// strongest; the steps between follow Windows-like levels of 5 nice units.
int niceValueFor(int level) {
    if (level <= -15)
        return 19;
    if (level >= 15)
        return -20;
    return std::clamp(-5 * level, -20, 19);
}

class LinuxThreadControl final : public ThreadControl {
public:
    bool requestRealTimeAudio() noexcept override {
        const int lowest = sched_get_priority_min(SCHED_FIFO);
        const int highest = sched_get_priority_max(SCHED_FIFO);
        if (lowest < 0 || highest < 0)
            return false;
        sched_param parameters{};
        parameters.sched_priority = std::clamp(kAudioRealTimePriority, lowest, highest);
        return pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters) == 0;
    }

    void setRelativePriority(int level) noexcept override {
        // Nice values are per thread on Linux when addressed by thread id.
        (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), niceValueFor(level));
    }

    bool setThreadName(std::optional<unsigned int> threadId, const std::string& name) noexcept override {
        try {
            const std::string fitted = threadNameFitting(name);
            if (!threadId || *threadId == currentThreadId())
                return pthread_setname_np(pthread_self(), fitted.c_str()) == 0;
            // Another thread of ours: only its comm file takes a name by id.
            // The id is a number, so the path cannot leave /proc/self/task.
            std::ofstream comm("/proc/self/task/" + std::to_string(*threadId) + "/comm");
            if (!comm)
                return false;
            comm << fitted;
            comm.flush();
            return static_cast<bool>(comm);
        } catch (...) {
            return false;
        }
    }
};

// Closes every descriptor from 3 up in the calling thread's table.
void closeAllButStandardStreams() noexcept {
    if (close_range(3, ~0U, 0) == 0)
        return;
    // Kernels before 5.9 lack the call: the table lists itself.
    DIR* folder = opendir("/proc/self/fd");
    if (!folder)
        return;
    const int own = dirfd(folder);
    while (const dirent* entry = readdir(folder)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && fd > 2 && fd != own)
            close(static_cast<int>(fd));
    }
    closedir(folder);
}

} // namespace

unsigned int currentThreadId() noexcept {
    return static_cast<unsigned int>(gettid());
}

ThreadControl& systemThreadControl() noexcept {
    // Never destroyed: threads that run past the exit's destruction of
    // statics may still start or name themselves.
    static NeverDestroyed<LinuxThreadControl> control;
    return control.get();
}

bool useOwnDescriptorTable() noexcept {
    if (unshare(CLONE_FILES) != 0)
        return false;
    closeAllButStandardStreams();
    // A standard stream the host had closed is /dev/null here (the lowest
    // free number is the stream's), so that what a library writes to it
    // cannot land in a socket that took its number.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) < 0)
            (void)open("/dev/null", O_RDWR);
    }
    return true;
}

bool callAroundFork(void (*before)(), void (*inParent)(), void (*inChild)()) noexcept {
    return pthread_atfork(before, inParent, inChild) == 0;
}

std::string threadNameFitting(const std::string& name) {
    if (name.size() <= kMaxThreadNameBytes)
        return name;
    std::size_t end = kMaxThreadNameBytes;
    // Back off continuation bytes so no character is cut in half.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

} // namespace Platform
