#include "core/cards/LinkOpener.h"

#include "core/base/Error.h"
#include "core/grants/Grants.h"

#include <utility>

namespace merrowby {

namespace LinkOpener {

const QStringList& schemes()
{
    return Grants::openSchemes();
}

QUrl check(const GrantSubject& app, const QString& link)
{
    return Grants::checkOpen(app, link);
}

std::function<void(const QUrl&)> forApp(GrantSubject app, std::function<void(const QUrl&)> open,
                                        std::function<void(const QString& sentence)> refused)
{
    return [app = std::move(app), open = std::move(open), refused = std::move(refused)](const QUrl& url) {
        QUrl passed;
        try {
            // Encoded, so that what the card's text decoded reads back as the same address.
            passed = check(app, url.toString(QUrl::FullyEncoded));
        } catch (const Error& failure) {
            // A refusal, or a check that failed on its way: either way nothing opens.
            if (refused)
                refused(failure.message);
            return;
        }
        if (open)
            open(passed);
    };
}

} // namespace LinkOpener
} // namespace merrowby
