// The notes that introduce the code: every folder of core/, ui/ and app/ that holds code has a
// README.md, and every `file:function` reference in docs/architecture.md and those READMEs
// (`core/json/JSONReader.cpp:JSONValue::parse`) names a file that exists and defines that
// function, so a note cannot go on pointing at code that was renamed, moved or removed.

#include "tests/structure/SourceText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace merrowby {

namespace fs = std::filesystem;

namespace {

const fs::path sourceTop{MERROWBY_SOURCE_DIR};

// The tops whose folders each have a README, and the tops a reference may name a file under.
const std::vector<std::string> notedTops{"core", "ui", "app", "widgets"};
const std::vector<std::string> referableTops{"core", "ui", "app", "widgets", "tools", "bench", "tests", "cmake"};

std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool holdsCode(const fs::path& folder)
{
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp"))
            return true;
    }
    return false;
}

// Every folder directly under the noted tops that holds code, from the top of the tree.
std::vector<std::string> codeFolders()
{
    std::vector<std::string> folders;
    for (const std::string& top : notedTops)
        for (const auto& entry : fs::directory_iterator(sourceTop / top))
            if (entry.is_directory() && holdsCode(entry.path()))
                folders.push_back(top + "/" + entry.path().filename().string());
    std::sort(folders.begin(), folders.end());
    return folders;
}

struct Reference {
    std::string text;     // as written, between the backticks
    std::string file;     // from the top of the tree
    std::string function; // possibly qualified: "JSONValue::parse"
};

// The `file:function` references of a Markdown text: a backticked path that starts with one of
// the tops the tree's code lives in and names a file, a colon, and what follows up to the
// closing backtick. What follows is not checked here, so a reference with a line number or a
// typo in place of a name is still found, and then fails as naming no function.
std::vector<Reference> references(const std::string& markdown)
{
    std::string tops;
    for (const std::string& top : referableTops)
        tops += (tops.empty() ? "" : "|") + top;
    const std::regex reference("`((?:" + tops + R"()/[^`:\s]+\.[A-Za-z]+):([^`\s]+)`)");
    std::vector<Reference> found;
    for (auto it = std::sregex_iterator(markdown.begin(), markdown.end(), reference); it != std::sregex_iterator();
         ++it)
        found.push_back({(*it)[0].str().substr(1, (*it)[0].length() - 2), (*it)[1], (*it)[2]});
    return found;
}

// The source with its comments and the contents of its string and character literals blanked
// out, line breaks kept, so a name that only a comment or a text mentions doesn't count as
// defined and a brace inside a literal doesn't upset the count of blocks.
std::string codeOnly(const std::string& source)
{
    return SourceText::split(source).code;
}

bool isName(const std::string& function)
{
    static const std::regex name(R"(~?[A-Za-z_][A-Za-z0-9_]*(::~?[A-Za-z_][A-Za-z0-9_]*)*)");
    return std::regex_match(function, name);
}

std::vector<std::string> nameParts(const std::string& function)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = function.find("::", from)) != std::string::npos; from = at + 2)
        parts.push_back(function.substr(from, at - from));
    parts.push_back(function.substr(from));
    return parts;
}

std::string escaped(const std::string& text)
{
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// Whether `name(` stands somewhere in code, as a whole word.
bool mentionsCall(const std::string& code, const std::string& name, size_t from = 0, size_t to = std::string::npos)
{
    const std::regex call("(^|[^A-Za-z0-9_])" + escaped(name) + R"(\s*\()");
    const auto begin = code.begin() + std::ptrdiff_t(from);
    const auto end = to == std::string::npos ? code.end() : code.begin() + std::ptrdiff_t(to);
    return std::regex_search(begin, end, call);
}

// Whether some `class`, `struct` or `namespace` named `scope` holds `name(` between its braces.
bool definedInside(const std::string& code, const std::string& scope, const std::string& name)
{
    const std::regex opening(R"((^|[^A-Za-z0-9_])(class|struct|namespace)\s+)" + escaped(scope) + R"(\b[^;{()]*\{)");
    for (auto it = std::sregex_iterator(code.begin(), code.end(), opening); it != std::sregex_iterator(); ++it) {
        const size_t open = size_t(it->position(0) + it->length(0));
        size_t close = open;
        for (int depth = 1; close < code.size() && depth > 0; ++close)
            depth += code[close] == '{' ? 1 : code[close] == '}' ? -1 : 0;
        if (mentionsCall(code, name, open, close))
            return true;
    }
    return false;
}

// Whether a source defines the function, by a reasonable reading of its text: an unqualified
// name must be followed by "(" somewhere in the code; a qualified one `A::B::f` must stand
// written as `B::f(` or `A::B::f(`, or `f(` must stand inside a class, struct or namespace `B`.
bool defines(const std::string& source, const std::string& function)
{
    if (!isName(function))
        return false;
    const std::string code = codeOnly(source);
    const std::vector<std::string> parts = nameParts(function);
    if (parts.size() == 1)
        return mentionsCall(code, function);
    const std::string& name = parts.back();
    const std::string& scope = parts[parts.size() - 2];
    return mentionsCall(code, scope + "::" + name) || definedInside(code, scope, name);
}

// What is wrong with the references of one Markdown text, one line each: a file that isn't in the
// tree, or a file that doesn't define the function named.
std::vector<std::string> staleReferences(const std::string& markdown)
{
    std::vector<std::string> stale;
    for (const Reference& reference : references(markdown)) {
        const fs::path file = sourceTop / reference.file;
        if (reference.file.find("..") != std::string::npos || !fs::is_regular_file(file))
            stale.push_back("`" + reference.text + "` names no file of the tree");
        else if (!defines(readFile(file), reference.function))
            stale.push_back("`" + reference.text + "`: " + reference.file + " defines no function "
                            + reference.function);
    }
    return stale;
}

// The Markdown files whose references are checked: the architecture map and the folder notes.
std::vector<fs::path> notes()
{
    std::vector<fs::path> files{sourceTop / "docs" / "architecture.md"};
    for (const std::string& folder : codeFolders())
        if (fs::is_regular_file(sourceTop / folder / "README.md"))
            files.push_back(sourceTop / folder / "README.md");
    return files;
}

} // namespace

TEST(FolderNotes, ReferencesAreFoundInBackticksAfterATopFolder)
{
    const std::string markdown = "Reading starts in `core/json/JSONReader.cpp:JSONValue::parse`; the writer is\n"
                                 "`core/json/JSONValue.cpp:encoded` and `app/main.cpp:main`. Not references:\n"
                                 "`core/json/JSONValue.h`, `merrowby://card/x`, `/inbox/<app>:x`, core/a.cpp:b,\n"
                                 "`docs/x.md:y`. Found but naming no function: `core/json/JSONValue.cpp:42`.";
    const std::vector<Reference> found = references(markdown);
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0].file, "core/json/JSONReader.cpp");
    EXPECT_EQ(found[0].function, "JSONValue::parse");
    EXPECT_EQ(found[1].function, "encoded");
    EXPECT_EQ(found[2].file, "app/main.cpp");
    EXPECT_EQ(found[3].text, "core/json/JSONValue.cpp:42");
    EXPECT_FALSE(isName(found[3].function));
}

TEST(FolderNotes, AFunctionCountsAsDefinedOnlyWhereItsCodeNamesIt)
{
    const std::string source = R"src(
// Reader::stale() was removed; only this comment still names it.
namespace Layout {
struct Frame {
    int width() const { return w; }
    int w = 0;
};
double measure(const Frame& frame);
} // namespace Layout

const char* hint = "call Reader::gone(now) { }";
const char open = '{';

std::optional<Value> Reader::read(QByteArrayView bytes)
{
    return Layout::measure({});
}
)src";
    struct Case {
        const char* function;
        bool defined;
    };
    const std::vector<Case> cases{
        {"Reader::read", true},         // written qualified
        {"read", true},                 // unqualified
        {"Layout::measure", true},      // declared inside its namespace
        {"Layout::Frame::width", true}, // inside the innermost scope named
        {"Frame::width", true},
        {"Reader::stale", false}, // named only in a comment
        {"Reader::gone", false},  // named only in a text
        {"gone", false},
        {"Reader::measure", false}, // exists, but in another scope
        {"Frame::measure", false},
        {"Layout::read", false},
        {"write", false},
        {"42", false}, // not a function name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        EXPECT_EQ(defines(source, c.function), c.defined);
    }
}

TEST(FolderNotes, EveryFolderOfCodeHasAReadmeTitledWithItsPath)
{
    const std::vector<std::string> folders = codeFolders();
    ASSERT_GT(folders.size(), 30u) << "no folders found under " << sourceTop;
    for (const std::string& folder : folders) {
        const fs::path readme = sourceTop / folder / "README.md";
        if (!fs::is_regular_file(readme)) {
            ADD_FAILURE() << folder << " has no README.md: say what it holds, its main types, what it may "
                          << "include, where its tests are and the rules to know before changing it";
            continue;
        }
        std::istringstream lines(readFile(readme));
        std::string title;
        std::getline(lines, title);
        EXPECT_EQ(title, "# " + folder) << folder << "/README.md starts with a title other than its folder";
    }
}

TEST(FolderNotes, AReferenceGoesStaleWhenItsFileOrFunctionGoes)
{
    const std::string markdown =
        "Reading: `core/json/JSONReader.cpp:JSONValue::parse`, once\n"
        "`core/json/JSONReader.cpp:JSONValue::parseFast`, before that `core/json/Reader.cpp:read`.";
    const std::vector<std::string> expected{
        "`core/json/JSONReader.cpp:JSONValue::parseFast`: core/json/JSONReader.cpp defines no function "
        "JSONValue::parseFast",
        "`core/json/Reader.cpp:read` names no file of the tree",
    };
    EXPECT_EQ(staleReferences(markdown), expected);
}

TEST(FolderNotes, EveryReferenceNamesAFunctionItsFileDefines)
{
    for (const fs::path& note : notes())
        for (const std::string& stale : staleReferences(readFile(note)))
            ADD_FAILURE() << fs::relative(note, sourceTop).generic_string() << ": " << stale;
}

} // namespace merrowby
