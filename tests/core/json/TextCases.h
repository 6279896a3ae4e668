#pragma once

// JSON string literals that every entry taking JSON from outside must read one way, the JSON
// reader's: escaped surrogates that pair make one character, unpaired ones are kept as they are,
// and bytes that are no UTF-8 (a surrogate written out in UTF-8 among them) make the text no
// JSON at all. The inbox doors, the MCP endpoint and the bridge each take the same table.

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace merrowby {

namespace TextCases {

struct Case {
    const char* name;
    QByteArray literal;          // a JSON string literal, quotes included
    std::optional<QString> kept; // what the reader keeps; none when it refuses the text
};

inline QString units(std::initializer_list<char16_t> codes)
{
    QString text;
    for (const char16_t code : codes)
        text.append(QChar(code));
    return text;
}

inline const std::vector<Case>& cases()
{
    static const std::vector<Case> all{
        {"a lone high surrogate", R"("\ud800")", units({0xD800})},
        {"a lone low surrogate", R"("\udc00")", units({0xDC00})},
        {"a high surrogate before a letter's escape", R"("\ud800\u0041")", units({0xD800, u'A'})},
        {"a high surrogate before a plain letter", R"("a\ud800x")", units({u'a', 0xD800, u'x'})},
        {"a low surrogate before a high one", R"("\udc00\ud800")", units({0xDC00, 0xD800})},
        {"a pair", R"("\ud83d\ude00")", units({0xD83D, 0xDE00})},
        {"a byte that is no UTF-8", QByteArray("\"a\xff\""), std::nullopt},
        {"a surrogate written out in UTF-8", QByteArray("\"\xed\xa0\x80\""), std::nullopt},
        {"a cut-off sequence", QByteArray("\"\xc3\""), std::nullopt},
    };
    return all;
}

} // namespace TextCases
} // namespace merrowby
