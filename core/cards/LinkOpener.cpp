#include "core/cards/LinkOpener.h"

#include "core/grants/Grants.h"
#include "core/permissions/Permission.h"

#include <utility>

namespace merrowby {

namespace LinkOpener {

const QStringList& schemes()
{
    static const QStringList list{QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("mailto")};
    return list;
}

namespace {

// `link` is the text the refusal names.
QUrl checked(const GrantSubject& app, const QUrl& url, const QString& link)
{
    Grants::check(app, Permission(Permission::Kind::OpenURL));

    const QString scheme = url.scheme().toLower();
    bool passes = url.isValid() && !scheme.isEmpty() && schemes().contains(scheme) && url.userName().isEmpty()
                  && url.password().isEmpty();
    if (passes && scheme != QLatin1String("mailto"))
        passes = !url.host().isEmpty();
    if (!passes)
        throw GrantDenied(
            QStringLiteral("open:url"),
            QStringLiteral("'%1' isn't a web or mail link (https://, http:// or mailto:), so it can't be opened")
                .arg(link));
    return url;
}

} // namespace

QUrl check(const GrantSubject& app, const QString& link)
{
    return checked(app, QUrl(link.trimmed(), QUrl::StrictMode), link);
}

std::function<void(const QUrl&)> forApp(GrantSubject app, std::function<void(const QUrl&)> open,
                                        std::function<void(const QString& sentence)> refused)
{
    return [app = std::move(app), open = std::move(open), refused = std::move(refused)](const QUrl& url) {
        QUrl passed;
        try {
            passed = checked(app, url, url.toString());
        } catch (const GrantDenied& denied) {
            if (refused)
                refused(denied.message);
            return;
        }
        if (open)
            open(passed);
    };
}

} // namespace LinkOpener
} // namespace merrowby
