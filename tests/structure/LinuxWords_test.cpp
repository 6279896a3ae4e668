// The program runs on Linux and says so: no string literal of the program's code (core, app,
// ui, widgets, tools), no file it installs (share) and no line of the README names the Mac,
// macOS, Finder, Xcode, Swift, Apple or iCloud as a word. The words are matched whole and with
// their case, so stored keys and document values ("macos", "mac", public.png, com.apple.dock)
// don't count; comments, tests and the folders' READMEs are for the program's developers.
// The texts the running program gives agents are held to the same words in
// tests/app/agent/AgentWords_test.cpp.

#include "tests/structure/SourceText.h"

#include <gtest/gtest.h>

#include <algorithm>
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

const std::vector<std::string> codeTops{"core", "app", "ui", "widgets", "tools"};

const std::regex& otherSystemWords()
{
    static const std::regex words(R"(\b(Mac|Macs|macOS|Finder|Xcode|Swift|SwiftUI|Apple|iCloud)\b)");
    return words;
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

// "<line>: <the words in their text>" for each string literal of a C++ source that holds one of the words;
// the file names of includes are no text.
std::vector<std::string> wordsInLiterals(const std::string& source)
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
        std::smatch word;
        if (!std::regex_search(literal.text, word, otherSystemWords()))
            continue;
        // A raw text runs over lines: the line of the word.
        const auto before = literal.text.begin() + word.position();
        const long lineOfWord = literal.line + std::count(literal.text.begin(), before, '\n');
        found.push_back(std::to_string(lineOfWord) + ": " + excerpt(literal.text, word));
    }
    return found;
}

// The same for each line of a text file, its XML comments aside, and with `hashComments` its
// lines that start with "#" (a desktop entry's comments; in Markdown they are headings).
std::vector<std::string> wordsInText(const std::string& text, bool hashComments)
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
        if (std::smatch word; std::regex_search(line, word, otherSystemWords()))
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

TEST(LinuxWords, NoTextOfTheProgramNamesAnotherSystem)
{
    size_t files = 0;
    for (const std::string& top : codeTops)
        for (const auto& entry : fs::recursive_directory_iterator(sourceTop / top)) {
            const fs::path relative = fs::relative(entry.path(), sourceTop);
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp") || isTestFolder(relative))
                continue;
            ++files;
            for (const std::string& found : wordsInLiterals(readFile(entry.path())))
                ADD_FAILURE() << relative.generic_string() << ":" << found
                              << "\n  say what Linux has: this computer, the desktop, the file manager, the "
                                 "desktop's panel, a desktop app, the local model, the player's own name";
        }
    EXPECT_GT(files, 500u) << "no sources found under " << sourceTop;

    std::vector<fs::path> texts{sourceTop / "README.md"};
    for (const auto& entry : fs::recursive_directory_iterator(sourceTop / "share"))
        if (entry.is_regular_file() && entry.path().filename() != "README.md")
            texts.push_back(entry.path());
    for (const fs::path& text : texts)
        for (const std::string& found : wordsInText(readFile(text), text.extension() != ".md"))
            ADD_FAILURE() << fs::relative(text, sourceTop).generic_string() << ":" << found;
}

} // namespace merrowby
