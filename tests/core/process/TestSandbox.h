#pragma once

// Whether bubblewrap runs on this machine. Where user namespaces are refused the tests that
// need it skip, except in CI (CI=true), where a missing sandbox fails them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace merrowby {

namespace TestSandbox {

inline bool works()
{
    static const bool answer = [] {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl("/usr/bin/bwrap", "bwrap", "--ro-bind", "/", "/", "--cap-drop", "ALL", "/bin/true",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }();
    return answer;
}

// Whether a sandboxed run can have the network: its user-mode stack needs the tun device, which
// some machines lack or keep for root.
inline bool networkWorks()
{
    static const bool answer = [] {
        const int tun = ::open("/dev/net/tun", O_RDWR);
        if (tun >= 0)
            ::close(tun);
        return tun >= 0;
    }();
    return answer;
}

inline bool inCI()
{
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

} // namespace TestSandbox
} // namespace merrowby

// Skips the test where bubblewrap can't run; fails it instead in CI.
#define REQUIRE_SANDBOX()                                                                                              \
    do {                                                                                                               \
        if (!merrowby::TestSandbox::works()) {                                                                         \
            if (merrowby::TestSandbox::inCI())                                                                         \
                FAIL() << "bubblewrap can't run here, and CI must run the sandbox tests";                              \
            GTEST_SKIP() << "bubblewrap can't run here (no user namespaces)";                                          \
        }                                                                                                              \
    } while (false)

// Skips the test where a sandboxed run can't have the network (no usable tun device); fails it
// instead in CI.
#define REQUIRE_SANDBOX_NETWORK()                                                                                      \
    do {                                                                                                               \
        REQUIRE_SANDBOX();                                                                                             \
        if (!merrowby::TestSandbox::networkWorks()) {                                                                  \
            if (merrowby::TestSandbox::inCI())                                                                         \
                FAIL() << "no usable /dev/net/tun for the sandbox's network, and CI must run the sandbox tests";       \
            GTEST_SKIP() << "no usable /dev/net/tun for the sandbox's network";                                        \
        }                                                                                                              \
    } while (false)
