#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// The fake automation library's word that it listens: it writes its port and
// a line feed to the descriptor that KV_FAKE_AUTOMATION_READY_FD names. The
// pipe's write end is left open across exec so that the host started next
// inherits it; read() closes this process's copy, so that the read ends when
// the host ends without a word.
class AutomationReadyPort {
public:
    AutomationReadyPort() {
        int ends[2];
        if (::pipe(ends) != 0)
            return;
        ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
        m_readEnd = ends[0];
        m_writeEnd = ends[1];
        ::setenv("KV_FAKE_AUTOMATION_READY_FD", std::to_string(m_writeEnd).c_str(), 1);
    }
    ~AutomationReadyPort() {
        ::unsetenv("KV_FAKE_AUTOMATION_READY_FD");
        closeWriteEnd();
        if (m_readEnd >= 0)
            ::close(m_readEnd);
    }
    AutomationReadyPort(const AutomationReadyPort&) = delete;
    AutomationReadyPort& operator=(const AutomationReadyPort&) = delete;

    bool opened() const { return m_readEnd >= 0; }

    // The port the fake listens on, once a host started since construction
    // has loaded it; empty when the host ends first.
    std::string read() {
        closeWriteEnd();
        ::unsetenv("KV_FAKE_AUTOMATION_READY_FD");
        std::string text;
        char c = 0;
        pollfd wait{m_readEnd, POLLIN, 0};
        while (m_readEnd >= 0 && ::poll(&wait, 1, 120000) > 0 && ::read(m_readEnd, &c, 1) == 1 && c != '\n')
            text.push_back(c);
        return text;
    }

private:
    void closeWriteEnd() {
        if (m_writeEnd >= 0)
            ::close(m_writeEnd);
        m_writeEnd = -1;
    }

    int m_readEnd = -1;
    int m_writeEnd = -1;
};
