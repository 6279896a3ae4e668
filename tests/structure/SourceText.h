#pragma once

// A C++ source read the way the structure tests need it: its code with the comments and the
// contents of string and character literals blanked out (line breaks kept, so a name that only
// a comment or a text mentions isn't code and a brace inside a literal doesn't count), and the
// texts of its string literals, each with the line it starts on.

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace merrowby::SourceText {

struct Literal {
    int line = 0;     // where the literal starts, from 1
    std::string text; // its contents, an escape read as the character it stands for
};

struct Split {
    std::string code;
    std::vector<Literal> literals;
};

inline bool isWordCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// A literal's contents between its quotes: "\n" and "\t" become a space, any other escape the
// character after the backslash, so "\nMac" still holds the word Mac.
inline std::string unescaped(const std::string& body)
{
    std::string text;
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\\' || i + 1 == body.size()) {
            text += body[i];
            continue;
        }
        const char escaped = body[++i];
        text += escaped == 'n' || escaped == 't' || escaped == 'r' ? ' ' : escaped;
    }
    return text;
}

inline Split split(const std::string& source)
{
    Split result{source, {}};
    std::string& code = result.code;
    size_t i = 0;
    auto blank = [&](size_t from, size_t to) {
        for (size_t j = from; j < to && j < code.size(); ++j)
            if (code[j] != '\n')
                code[j] = ' ';
    };
    // Literals come in order, so their lines are counted on from the last one.
    size_t counted = 0;
    int line = 1;
    auto lineAt = [&](size_t at) {
        for (; counted < at && counted < source.size(); ++counted)
            line += source[counted] == '\n' ? 1 : 0;
        return line;
    };
    while (i < code.size()) {
        const char c = code[i];
        const char next = i + 1 < code.size() ? code[i + 1] : '\0';
        if (c == '/' && next == '/') {
            const size_t end = code.find('\n', i);
            blank(i, end);
            i = end == std::string::npos ? code.size() : end;
        } else if (c == '/' && next == '*') {
            const size_t end = code.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? code.size() : end + 2;
            blank(i, stop);
            i = stop;
        } else if (c == 'R' && next == '"' && (i == 0 || !isWordCharacter(code[i - 1]))) {
            // A raw text: R"delimiter( ... )delimiter"
            const size_t open = code.find('(', i + 2);
            if (open == std::string::npos) {
                ++i;
                continue;
            }
            const std::string close = ")" + code.substr(i + 2, open - i - 2) + "\"";
            const size_t end = code.find(close, open);
            const size_t stop = end == std::string::npos ? code.size() : end + close.size();
            const size_t bodyEnd = end == std::string::npos ? code.size() : end;
            result.literals.push_back({lineAt(i), source.substr(open + 1, bodyEnd - open - 1)});
            blank(i + 1, stop);
            i = stop;
        } else if (c == '"' || (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(code[i - 1]))))) {
            // A text or a character; a quote after a digit separates digits (0x0001'0001).
            size_t j = i + 1;
            while (j < code.size() && code[j] != c && code[j] != '\n')
                j += code[j] == '\\' ? 2 : 1;
            if (c == '"')
                result.literals.push_back(
                    {lineAt(i), unescaped(source.substr(i + 1, std::min(j, code.size()) - i - 1))});
            blank(i + 1, j);
            i = j + 1;
        } else {
            ++i;
        }
    }
    return result;
}

} // namespace merrowby::SourceText
