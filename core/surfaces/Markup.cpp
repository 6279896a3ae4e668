#include "core/surfaces/Markup.h"

#include "core/expr/Bindings.h"
#include "core/messaging/DeviceFiles.h"

#include <QRegularExpression>

namespace merrowby {

namespace Markup {

bool isID(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("\\A[a-z][a-z0-9-]{0,39}\\z"));
    return pattern.match(text).hasMatch();
}

std::optional<QString> resolve(const QString& reference, const std::optional<QString>& folder)
{
    static const QString prefix = QStringLiteral("drawings/");
    if (!reference.startsWith(prefix))
        return std::nullopt;
    return DeviceFiles::plainFile(reference.mid(prefix.size()), folder);
}

std::optional<QString> bindKey(const JSONObject& part)
{
    const JSONValue* bind = part.find(QStringLiteral("bind"));
    const std::optional<QString> text = bind ? bind->stringValue() : std::nullopt;
    if (!text)
        return std::nullopt;
    const Bindings::ParseResult parsed = Bindings::parse(*text);
    const Binding* binding = parsed ? parsed.expression->bindingValue() : nullptr;
    if (!binding || !binding->path.isEmpty())
        return std::nullopt;
    return binding->root;
}

} // namespace Markup
} // namespace merrowby
