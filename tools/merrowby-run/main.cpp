// The script launcher: replaces itself with the program named by its first argument, passing
// the remaining arguments and the environment unchanged. It uses the C library only, so that
// nothing but the program itself runs in the process it hands over.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Status of a command line that names no absolute program path.
constexpr int usageStatus = 64;
// Status when the program can't be started.
constexpr int startStatus = 126;

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argv[1][0] != '/') {
        std::fputs("usage: merrowby-run /absolute/path/to/program [args…]\n", stderr);
        return usageStatus;
    }
    // argv is already null-terminated: the program's vector is the launcher's from the path on,
    // so the program's argument zero is its absolute path.
    ::execv(argv[1], argv + 1);
    const int error = errno;
    std::fprintf(stderr, "merrowby-run: couldn't start %s: %s\n", argv[1], std::strerror(error));
    return startStatus;
}
