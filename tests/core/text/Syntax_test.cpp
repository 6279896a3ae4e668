#include "core/text/Syntax.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

TEST(SyntaxTest, LanguageResolvesNamesAndAliases)
{
    struct Case {
        const char* name;
        std::optional<QString> canonical;
    };
    const Case cases[] = {
        {"TypeScript", QStringLiteral("js")},
        {".ENV", QStringLiteral("env")},
        {"MD", QStringLiteral("markdown")},
        {"json", QStringLiteral("json")},
        {"zsh", QStringLiteral("shell")},
        {"ruby", std::nullopt},
        {"", std::nullopt},
        {" js", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Syntax::language(QString::fromUtf8(c.name)), c.canonical);
    }
    size_t names = 0;
    for (const auto& language : Syntax::languages())
        names += 1 + size_t(language.second.size());
    EXPECT_EQ(names, 29u);
}

} // namespace
} // namespace merrowby
