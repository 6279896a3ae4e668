// Tests that need a display are registered one way: through merrowby_desktop_test in
// tests/CMakeLists.txt, which gives each its session and its turn. A build file that starts a
// session or a display server of its own would run beside the others unbounded.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace merrowby {

namespace fs = std::filesystem;

namespace {

const fs::path sourceTop{MERROWBY_SOURCE_DIR};

// The build files of the tree: every CMakeLists.txt and .cmake file outside build folders.
std::vector<fs::path> buildFiles()
{
    std::vector<fs::path> files;
    for (auto entry = fs::recursive_directory_iterator(sourceTop); entry != fs::recursive_directory_iterator();
         ++entry) {
        const std::string name = entry->path().filename().string();
        if (entry->is_directory() && (name.rfind("build", 0) == 0 || name.front() == '.')) {
            entry.disable_recursion_pending();
            continue;
        }
        if (entry->is_regular_file() && (name == "CMakeLists.txt" || entry->path().extension() == ".cmake"))
            files.push_back(entry->path());
    }
    return files;
}

} // namespace

TEST(DesktopTests, OnlyTheOneHelperStartsASession)
{
    const std::vector<std::string> sessions{"watch-session.sh", "DESKTOP_SESSION", "xvfb-run", "Xvfb"};
    int uses = 0;
    for (const fs::path& file : buildFiles()) {
        const std::string shown = fs::relative(file, sourceTop).generic_string();
        std::ifstream in(file);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            const size_t code = line.find_first_not_of(" \t");
            if (code == std::string::npos || line[code] == '#')
                continue;
            for (const std::string& session : sessions) {
                if (line.find(session) == std::string::npos)
                    continue;
                // The helper names the script once and runs it once.
                const bool helper =
                    shown == "tests/CMakeLists.txt"
                    && (line.find("set(DESKTOP_SESSION ") != std::string::npos
                        || line.find("add_test(NAME ${name} COMMAND sh ${DESKTOP_SESSION}") != std::string::npos);
                uses += helper ? 1 : 0;
                EXPECT_TRUE(helper) << shown << ":" << number << " starts a session by hand: " << line;
            }
        }
    }
    EXPECT_EQ(uses, 3) << "the helper's own lines were not found";
}

} // namespace merrowby
