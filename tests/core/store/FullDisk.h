#pragma once

// A disk that is nearly full for as long as the guard lives: no file of the process grows past
// `bytes`, and a write past that fails (EFBIG) instead of ending the process with SIGXFSZ. The
// former limit and signal handling come back when the guard goes.

#include <sys/resource.h>

#include <csignal>

namespace merrowby {

class FullDisk {
public:
    explicit FullDisk(rlim_t bytes = 1024)
    {
        if (::getrlimit(RLIMIT_FSIZE, &m_former) != 0)
            return;
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        m_saved = true;
        const rlimit small{bytes, m_former.rlim_max};
        m_lowered = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FullDisk()
    {
        if (!m_saved)
            return;
        ::setrlimit(RLIMIT_FSIZE, &m_former);
        std::signal(SIGXFSZ, m_handler);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // Whether the limit is in force.
    bool lowered() const { return m_lowered; }

private:
    rlimit m_former{};
    void (*m_handler)(int) = SIG_DFL;
    bool m_saved = false;
    bool m_lowered = false;
};

} // namespace merrowby
