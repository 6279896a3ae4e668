// The program runs on Linux and says so: no string literal of the program's code (core, app,
// ui, widgets, tools), no file it installs (share) and no line of the README names another
// system or its services and places as this computer's: the Mac, macOS, Finder, Apple, iCloud,
// Siri, Spotlight, the menu bar, the share sheet, the Keychain, System Settings, ⌘ and the rest
// of tests/structure/SystemWords.h. The words are matched whole and with their case, so stored
// keys and document values ("macos", "mac", the menubar view, com.apple.dock) don't count;
// comments, tests and the folders' READMEs are for the program's developers. The texts the
// running program gives agents are held to the same words in tests/app/agent/AgentWords_test.cpp.

#include "tests/structure/SourceText.h"
#include "tests/structure/SystemWords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace merrowby {

namespace fs = std::filesystem;

namespace {

const fs::path sourceTop{MERROWBY_SOURCE_DIR};

const std::vector<std::string> codeTops{"core", "app", "ui", "widgets", "tools"};

const std::regex& otherSystemWords()
{
    static const std::regex words(SystemWords::pattern);
    return words;
}

using Allowance = SystemWords::Allowance;

// The text with the phrases allowed in the file (a path from the top of the tree) blanked out,
// each allowance that found its phrase noted in `used`.
std::string withoutAllowed(std::string text, const std::string& file, std::set<const Allowance*>* used,
                           std::span<const Allowance> allowances = SystemWords::allowances)
{
    for (const Allowance& allowance : allowances) {
        if (allowance.file && file != allowance.file)
            continue;
        const std::string phrase = allowance.phrase;
        for (size_t at = text.find(phrase); at != std::string::npos; at = text.find(phrase, at + phrase.size())) {
            text.replace(at, phrase.size(), std::string(phrase.size(), ' '));
            if (used)
                used->insert(&allowance);
        }
    }
    return text;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The words' first place in a text, with what stands around it, on one line.
std::string excerpt(const std::string& text, const std::smatch& word)
{
    const size_t from = size_t(word.position()) > 50 ? size_t(word.position()) - 50 : 0;
    std::string shown = text.substr(from, 100);
    for (char& c : shown)
        if (c == '\n')
            c = ' ';
    return (from > 0 ? "…" : "") + shown + (from + 100 < text.size() ? "…" : "");
}

// "<line>: <the words in their text>" for each string literal of a C++ source that holds one of the words
// outside the phrases allowed in its file; the file names of includes are no text.
std::vector<std::string> wordsInLiterals(const std::string& source, const std::string& file = {},
                                         std::set<const Allowance*>* used = nullptr,
                                         std::span<const Allowance> allowances = SystemWords::allowances)
{
    std::vector<std::string> lines;
    {
        std::istringstream in(source);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
    }
    std::vector<std::string> found;
    for (const SourceText::Literal& literal : SourceText::split(source).literals) {
        const std::string& line = lines.at(size_t(literal.line - 1));
        if (line.find_first_not_of(" \t") != std::string::npos && line[line.find_first_not_of(" \t")] == '#')
            continue;
        const std::string text = withoutAllowed(literal.text, file, used, allowances);
        std::smatch word;
        if (!std::regex_search(text, word, otherSystemWords()))
            continue;
        // A raw text runs over lines: the line of the word.
        const auto before = text.begin() + word.position();
        const long lineOfWord = literal.line + std::count(text.begin(), before, '\n');
        found.push_back(std::to_string(lineOfWord) + ": " + excerpt(literal.text, word));
    }
    return found;
}

// The same for each line of a text file, its XML comments aside, and with `hashComments` its
// lines that start with "#" (a desktop entry's comments; in Markdown they are headings).
std::vector<std::string> wordsInText(const std::string& text, bool hashComments, const std::string& file = {},
                                     std::set<const Allowance*>* used = nullptr)
{
    static const std::regex xmlComment(R"(<!--[\s\S]*?-->)");
    std::string shown = text;
    std::smatch comment;
    while (std::regex_search(shown, comment, xmlComment)) {
        const std::string blanked = std::regex_replace(comment.str(), std::regex(R"([^\n])"), " ");
        shown.replace(size_t(comment.position()), size_t(comment.length()), blanked);
    }
    std::vector<std::string> found;
    std::istringstream lines(shown);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        if (hashComments && line.rfind('#', 0) == 0)
            continue;
        const std::string allowed = withoutAllowed(line, file, used);
        if (std::smatch word; std::regex_search(allowed, word, otherSystemWords()))
            found.push_back(std::to_string(number) + ": " + excerpt(line, word));
    }
    return found;
}

bool isTestFolder(const fs::path& relative)
{
    for (const fs::path& part : relative)
        if (part == "tests")
            return true;
    return false;
}

} // namespace

TEST(LinuxWords, OnlyWholeWordsOfTextsCount)
{
    // The include is written apart: the include checks read the lines of this file too.
    const std::string source = R"src(
// Mac, in a comment, speaks to developers.
)src"
                               "#include \"core/shell/Finder.h\"\n"
                               R"src(const char* shown = "Show in Finder";
const char* stored = "macos";
const char* key = "macDockAutoHideBefore";
const char* type = "com.apple.dock";
const auto guide = R"G(route it through
the Mac)G";
const char* escaped = "one\nMac only";
const char* word = "Macintosh, MacApps, iMac";
)src";
    EXPECT_EQ(wordsInLiterals(source),
              (std::vector<std::string>{"4: Show in Finder", "9: route it through the Mac", "10: one Mac only"}));
    const std::string text = "<!-- Finder -->\n<comment>Apple bundle</comment>\n# Xcode\nName=Merrowby\n";
    EXPECT_EQ(wordsInText(text, true), (std::vector<std::string>{"2: <comment>Apple bundle</comment>"}));
    EXPECT_EQ(wordsInText(text, false), (std::vector<std::string>{"2: <comment>Apple bundle</comment>", "3: # Xcode"}));
}

TEST(LinuxWords, ServicesPlacesAndKeysCountButAllowedPhrasesDont)
{
    struct Case {
        const char* text;
        bool counts;
    };
    const Case cases[] = {
        {"Show in Menu Bar (5 max)", true},
        {"The menu-bar label is short", true},
        {"a status in the menu bar", true},
        {"Open the share sheet with things from this app", true},
        {"Return, ⌘1–⌘9 and a click", true},
        {"press ⌥ to see more", true},
        {"Run this in Terminal, then start a new session.", true},
        {"its secret stays in the Keychain", true},
        {"open System Settings › Privacy", true},
        {"send it with AirDrop", true},
        {"offer it to Siri and Spotlight", true},
        {"Confirm with Face ID or Touch ID", true},
        {"when you ask for a menu bar app", true},
        // Keys and values that stay, the words that replace them, and the symbols' neighbours.
        {"views.menubar.label", false},
        {"menuBarStatuses", false},
        {"Terminal=false", false},
        {R"({ "app": "Terminal", "title": "~/src" })", false},
        {"Show in Tray (5 max)", false},
        {"Return, Ctrl+1–Ctrl+9 and a click", false},
        {"Run this in a terminal, then start a new session.", false},
        {"com.apple.keychainaccess", false},
        {"the local model server chosen in Settings › General…", false},
        {R"(a user who asks for "a menu bar app" means the tray)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(wordsInLiterals(std::string("const char* t = R\"T(") + c.text + ")T\";\n").size(),
                  c.counts ? 1u : 0u);
    }

    // An allowance for a file holds in that file only, and notes that it was used.
    const Allowance forOneFile[] = {{"core/actions/ActionRunner.cpp", "Face ID, Touch ID or the passcode", "a test"}};
    const std::string source = "const char* t = \"Not confirmed: Face ID, Touch ID or the passcode was cancelled\";\n";
    std::set<const Allowance*> used;
    EXPECT_EQ(wordsInLiterals(source, "core/actions/ActionRunner.cpp", &used, forOneFile), std::vector<std::string>{});
    EXPECT_EQ(used.size(), 1u);
    EXPECT_EQ(wordsInLiterals(source, "core/actions/Other.cpp", nullptr, forOneFile).size(), 1u);
}

TEST(LinuxWords, NoTextOfTheProgramNamesAnotherSystem)
{
    std::set<const Allowance*> used;
    size_t files = 0;
    for (const std::string& top : codeTops)
        for (const auto& entry : fs::recursive_directory_iterator(sourceTop / top)) {
            const fs::path relative = fs::relative(entry.path(), sourceTop);
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp") || isTestFolder(relative))
                continue;
            ++files;
            for (const std::string& found : wordsInLiterals(readFile(entry.path()), relative.generic_string(), &used))
                ADD_FAILURE() << relative.generic_string() << ":" << found << "\n  " << SystemWords::insteadSay;
        }
    EXPECT_GT(files, 500u) << "no sources found under " << sourceTop;

    std::vector<fs::path> texts{sourceTop / "README.md"};
    for (const auto& entry : fs::recursive_directory_iterator(sourceTop / "share"))
        if (entry.is_regular_file() && entry.path().filename() != "README.md")
            texts.push_back(entry.path());
    for (const fs::path& text : texts)
        for (const std::string& found : wordsInText(readFile(text), text.extension() != ".md",
                                                    fs::relative(text, sourceTop).generic_string(), &used))
            ADD_FAILURE() << fs::relative(text, sourceTop).generic_string() << ":" << found << "\n  "
                          << SystemWords::insteadSay;

    // An allowance whose phrase is gone has outlived its text.
    for (const Allowance& allowance : SystemWords::allowances)
        EXPECT_TRUE(used.contains(&allowance))
            << (allowance.file ? allowance.file : "no file") << " holds no \"" << allowance.phrase
            << "\" any more: remove its allowance (" << allowance.why << ")";
}

} // namespace merrowby
