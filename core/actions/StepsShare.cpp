// The share step: a file the app may read, a web link and a text, any of them, put on the
// desktop's share sheet from the person's own tap. The result says whether they shared it. It
// goes through the host's `windows` and logs "share.opened" with only whether it was shared and
// carried a file.

#include "core/actions/ActionRunner.h"
#include "core/actions/StepFamilies_p.h"
#include "core/grants/Grants.h"
#include "core/services/WindowService.h"
#include "core/text/Unicode.h"

#include <QUrl>

namespace merrowby {

namespace ActionSteps {

namespace {

// A member's plain text trimmed of white space and line breaks; none when missing, null or empty.
std::optional<QString> part(const JSONValue& value, const char* key)
{
    const JSONValue* member = value.member(QString::fromLatin1(key));
    if (!member || member->isNull())
        return std::nullopt;
    QString text = Unicode::trimmedWithLineBreaks(member->plainText());
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

bool isWebLink(const QString& text)
{
    const QUrl url(text);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"https" || scheme == u"http") && !url.host().isEmpty();
}

} // namespace

Result share(StepCall& call)
{
    Grants::checkShare(call.host.grants);
    const JSONValue value = call.resolve(call.main);
    ShareItem item;
    if (value.isObject()) {
        if (const std::optional<QString> file = part(value, "file"))
            item.file = ActionRunner::readableFile(*file, call.host);
        item.url = part(value, "url");
        if (item.url && !isWebLink(*item.url))
            throw ActionFailure(u'\'' + *item.url
                                + QStringLiteral("' isn't a web link (https:// or http://), so it can't be shared"));
        item.text = part(value, "text");
    }
    if (!item.file && !item.url && !item.text)
        throw ActionFailure(QStringLiteral("There's nothing to share yet"));
    const bool carriesFile = item.file.has_value();
    const std::shared_ptr<WindowService> windows = call.host.windows;
    const bool done = co_await windows->share(std::move(item));
    // No path, link or text is logged.
    call.log(QStringLiteral("share.opened"), JSONValue{{"done", done}, {"file", carriesFile}});
    co_return JSONValue{{"done", done}};
}

} // namespace ActionSteps
} // namespace merrowby
