// The shape of the source tree: every include names a file by its path from the top of the
// tree, no two folders include each other through any chain of includes, and a folder's
// internal headers (named *_p.h) are included only from that folder's sources, its internal
// headers and its tests.
//
// The build already refuses an include that runs up a layer; these checks catch what the
// build cannot see: a loop between two folders of the same layer, or a path that works only
// by accident.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace merrowby {

namespace fs = std::filesystem;

namespace {

// The folders whose code is checked, and the folders that only use it.
const std::vector<std::string> codeTops{"core", "ui", "app", "widgets", "tools"};
const std::vector<std::string> userTops{"bench", "tests", "fuzz"};

struct Include {
    std::string file; // the including file, from the top of the tree
    std::string path; // what it includes
};

std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every quoted include of every source file under the given top folders.
std::vector<Include> quotedIncludes(const fs::path& top, const std::vector<std::string>& folders)
{
    static const std::regex include(R"re(^\s*#\s*include\s+"([^"]+)")re");
    std::vector<Include> result;
    for (const std::string& folder : folders) {
        if (!fs::exists(top / folder))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(top / folder)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
                continue;
            const std::string file = fs::relative(entry.path(), top).generic_string();
            std::istringstream lines(readFile(entry.path()));
            std::string line;
            std::smatch match;
            while (std::getline(lines, line))
                if (std::regex_search(line, match, include))
                    result.push_back({file, match[1]});
        }
    }
    return result;
}

// The folder a file belongs to: its top folder and the one below it ("core/json"), or the top
// folder alone for a file that lies directly in it ("app/main.cpp" is in "app").
std::string folderOf(const std::string& file)
{
    const size_t first = file.find('/');
    const size_t second = first == std::string::npos ? first : file.find('/', first + 1);
    if (second == std::string::npos)
        return first == std::string::npos ? file : file.substr(0, first);
    return file.substr(0, second);
}

using Graph = std::map<std::string, std::set<std::string>>;

// One loop of the graph as the folders along it, the first repeated at the end; empty when
// there is none. Depth-first, so the loop it reports is a real chain of edges.
std::vector<std::string> findCycle(const Graph& graph)
{
    enum class Mark { New, Open, Done };
    std::map<std::string, Mark> marks;
    std::vector<std::string> stack;
    std::vector<std::string> cycle;

    auto visit = [&](auto&& self, const std::string& node) -> bool {
        marks[node] = Mark::Open;
        stack.push_back(node);
        if (const auto edges = graph.find(node); edges != graph.end()) {
            for (const std::string& next : edges->second) {
                const Mark mark = marks.count(next) ? marks[next] : Mark::New;
                if (mark == Mark::Open) {
                    cycle.assign(std::find(stack.begin(), stack.end(), next), stack.end());
                    cycle.push_back(next);
                    return true;
                }
                if (mark == Mark::New && self(self, next))
                    return true;
            }
        }
        stack.pop_back();
        marks[node] = Mark::Done;
        return false;
    };
    for (const auto& [node, edges] : graph)
        if (!marks.count(node) && visit(visit, node))
            return cycle;
    return {};
}

std::string joined(const std::vector<std::string>& folders)
{
    std::string text;
    for (const std::string& folder : folders)
        text += (text.empty() ? "" : " -> ") + folder;
    return text;
}

bool isInternal(const std::string& path)
{
    const std::string suffix = "_p.h";
    return path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

const fs::path sourceTop{MERROWBY_SOURCE_DIR};

} // namespace

TEST(IncludeGraph, FindsALoopAsTheChainOfFoldersThatCloseIt)
{
    struct Case {
        const char* name;
        Graph graph;
        std::vector<std::string> cycle;
    };
    const std::vector<Case> cases{
        {"no edges", {{"a", {}}}, {}},
        {"a chain", {{"a", {"b"}}, {"b", {"c"}}}, {}},
        {"a diamond", {{"a", {"b", "c"}}, {"b", {"d"}}, {"c", {"d"}}}, {}},
        {"two folders", {{"a", {"b"}}, {"b", {"a"}}}, {"a", "b", "a"}},
        {"a long loop after a branch",
         {{"a", {"b"}}, {"b", {"c", "x"}}, {"c", {"d"}}, {"d", {"b"}}},
         {"b", "c", "d", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findCycle(c.graph), c.cycle);
    }
}

TEST(IncludeGraph, FolderOfAFileIsItsTopFolderAndTheOneBelow)
{
    EXPECT_EQ(folderOf("core/json/JSONValue.h"), "core/json");
    EXPECT_EQ(folderOf("ui/view/detail/Thing.h"), "ui/view");
    EXPECT_EQ(folderOf("app/main.cpp"), "app");
}

TEST(IncludeGraph, EveryIncludeNamesAFileFromTheTopOfTheTree)
{
    std::vector<std::string> tops = codeTops;
    tops.insert(tops.end(), userTops.begin(), userTops.end());
    const std::vector<Include> includes = quotedIncludes(sourceTop, tops);
    ASSERT_FALSE(includes.empty()) << "no includes found under " << sourceTop;
    for (const Include& include : includes) {
        const bool layered = std::any_of(tops.begin(), tops.end(),
                                         [&](const std::string& top) { return include.path.rfind(top + "/", 0) == 0; });
        EXPECT_TRUE(layered && include.path.find("..") == std::string::npos
                    && fs::is_regular_file(sourceTop / include.path))
            << include.file << " includes \"" << include.path
            << "\": name the header by its path from the top of the tree, such as \"core/json/JSONValue.h\"";
    }
}

TEST(IncludeGraph, NoFoldersIncludeEachOther)
{
    Graph graph;
    for (const Include& include : quotedIncludes(sourceTop, codeTops)) {
        const std::string from = folderOf(include.file);
        const std::string to = folderOf(include.path);
        graph[from];
        if (from != to)
            graph[from].insert(to);
    }
    EXPECT_GT(graph.size(), 10u);
    const std::vector<std::string> cycle = findCycle(graph);
    EXPECT_TRUE(cycle.empty()) << "folders that include each other: " << joined(cycle);
}

TEST(IncludeGraph, InternalHeadersStayInTheirFolder)
{
    std::vector<std::string> tops = codeTops;
    tops.insert(tops.end(), userTops.begin(), userTops.end());
    for (const Include& include : quotedIncludes(sourceTop, tops)) {
        if (!isInternal(include.path))
            continue;
        const std::string owner = folderOf(include.path);
        const std::string from = folderOf(include.file);
        // A folder's tests mirror it: tests/core/json may read core/json's internals.
        const std::string testsPrefix = "tests/";
        const bool ownTests =
            include.file.rfind(testsPrefix, 0) == 0 && folderOf(include.file.substr(testsPrefix.size())) == owner;
        EXPECT_TRUE(from == owner || ownTests)
            << include.file << " includes " << include.path << ", which is internal to " << owner;
        // Whoever includes a public header would reach the internal one through it.
        const bool publicHeader = include.file.size() > 2 && include.file.rfind(".h") == include.file.size() - 2
                                  && !isInternal(include.file) && include.file.rfind(testsPrefix, 0) != 0;
        EXPECT_FALSE(publicHeader) << "the public header " << include.file << " includes the internal " << include.path;
    }
}

TEST(IncludeGraph, TestFilesAreNamedForTheirSubject)
{
    // <Subject>_test.cpp, the subject written as the file or class it tests ("JSONValue_test.cpp").
    static const std::regex name(R"re([A-Z][A-Za-z0-9]*_test\.cpp)re");
    for (const auto& entry : fs::recursive_directory_iterator(sourceTop / "tests")) {
        const std::string file = entry.path().filename().string();
        if (entry.is_regular_file() && file.find("_test") != std::string::npos) {
            EXPECT_TRUE(std::regex_match(file, name)) << fs::relative(entry.path(), sourceTop).generic_string();
        }
    }
}

} // namespace merrowby
