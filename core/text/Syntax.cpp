#include "core/text/Syntax.h"

#include "core/text/Unicode.h"

namespace merrowby {

const std::vector<std::pair<QString, QStringList>>& Syntax::languages()
{
    static const std::vector<std::pair<QString, QStringList>> table{
        {QStringLiteral("env"), {QStringLiteral("dotenv"), QStringLiteral(".env")}},
        {QStringLiteral("json"), {QStringLiteral("jsonc")}},
        {QStringLiteral("yaml"), {QStringLiteral("yml")}},
        {QStringLiteral("toml"), {}},
        {QStringLiteral("shell"), {QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("zsh")}},
        {QStringLiteral("sql"), {}},
        {QStringLiteral("php"), {}},
        {QStringLiteral("js"),
         {QStringLiteral("javascript"), QStringLiteral("ts"), QStringLiteral("typescript"), QStringLiteral("jsx"),
          QStringLiteral("tsx")}},
        {QStringLiteral("swift"), {}},
        {QStringLiteral("html"), {QStringLiteral("xml"), QStringLiteral("svg"), QStringLiteral("blade")}},
        {QStringLiteral("css"), {QStringLiteral("scss")}},
        {QStringLiteral("markdown"), {QStringLiteral("md")}},
    };
    return table;
}

std::optional<QString> Syntax::language(const QString& name)
{
    const QString lowered = Unicode::toLower(name);
    for (const auto& [canonical, aliases] : languages()) {
        if (canonical == lowered || aliases.contains(lowered))
            return canonical;
    }
    return std::nullopt;
}
} // namespace merrowby
