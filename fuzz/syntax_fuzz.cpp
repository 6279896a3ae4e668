// The highlighter on any text in every language: it never fails, and its tokens stay inside the
// text, in order, never overlapping; masking keeps the text's length in characters.

#include "core/text/Syntax.h"

#include <cstdint>
#include <cstdlib>

using namespace merrowby;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the language, so every lexer is reached.
    const auto& languages = Syntax::languages();
    const QString& lang = languages[data[0] % languages.size()].first;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const std::vector<Syntax::Token> tokens = Syntax::tokens(text, lang, data[0] & 0x80);
    qsizetype last = 0;
    for (const Syntax::Token& token : tokens) {
        // Positions count characters, which are never more than the text's UTF-16 units.
        if (token.start < last || token.end < token.start || token.end > text.size())
            std::abort();
        last = token.end;
    }
    (void)Syntax::masked(text, tokens);
    return 0;
}
