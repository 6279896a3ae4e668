#include "app/launch/OpenLinks.h"

#include "core/permissions/Permission.h"
#include "core/store/CardLaunchers.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace merrowby {

namespace {

const QString ownScheme = QStringLiteral("merrowby");

// A merrowby link cut into its parts as written; nothing decoded.
struct LinkParts {
    std::optional<QString> host; // none: no "//" authority at all
    QString path;
    std::optional<QString> query;
};

bool readable(const QString& link)
{
    if (link.isEmpty() || link.size() > OpenLinks::maxLinkLength)
        return false;
    for (const QChar c : link)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

// The scheme exactly as written; none when the text doesn't start with one.
std::optional<QString> scheme(const QString& link)
{
    static const QRegularExpression pattern(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*):"));
    const QRegularExpressionMatch match = pattern.match(link);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

// The parts of a merrowby link; none for one that names a user, a password or a port, which no
// link of ours has and which would otherwise let "evil@card" pass for the card host.
std::optional<LinkParts> parts(const QString& link)
{
    QString rest = link.mid(ownScheme.size() + 1);
    // The fragment is cut first, so a "?" inside it is never taken for the query.
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0)
        rest.truncate(hash);
    LinkParts result;
    if (const qsizetype question = rest.indexOf(u'?'); question >= 0) {
        result.query = rest.mid(question + 1);
        rest.truncate(question);
    }
    if (rest.startsWith(QStringLiteral("//"))) {
        rest = rest.mid(2);
        const qsizetype slash = rest.indexOf(u'/');
        const QString authority = slash < 0 ? rest : rest.left(slash);
        if (authority.contains(u'@') || authority.contains(u':'))
            return std::nullopt;
        result.host = authority;
        result.path = slash < 0 ? QString() : rest.mid(slash);
    } else {
        result.path = rest;
    }
    return result;
}

bool isOwn(const QString& link)
{
    return readable(link) && scheme(link) == ownScheme;
}

} // namespace

std::optional<QString> OpenLinks::cardApp(const QString& link)
{
    if (!isOwn(link))
        return std::nullopt;
    const std::optional<LinkParts> read = parts(link);
    if (!read || read->host != QStringLiteral("card"))
        return std::nullopt;
    QStringList components = read->path.split(u'/', Qt::SkipEmptyParts);
    if (components.isEmpty())
        return std::nullopt;
    const QString last = QUrl::fromPercentEncoding(components.last().toUtf8());
    if (!Permission::isAppID(last))
        return std::nullopt;
    return last;
}

bool OpenLinks::isFromCardApp(const QString& link)
{
    if (!isOwn(link))
        return false;
    const std::optional<LinkParts> read = parts(link);
    if (!read || read->host != QStringLiteral("card") || !read->query)
        return false;
    for (const QString& item : read->query->split(u'&')) {
        const qsizetype equals = item.indexOf(u'=');
        if (equals < 0)
            continue;
        const QString name = QUrl::fromPercentEncoding(item.left(equals).toUtf8());
        const QString value = QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
        if (name == QStringLiteral("from") && value == CardLaunchers::from)
            return true;
    }
    return false;
}

std::vector<OpenStep> OpenLinks::plan(const QStringList& links)
{
    std::vector<OpenStep> steps;
    for (const QString& link : links) {
        if (!isOwn(link))
            continue;
        const std::optional<LinkParts> read = parts(link);
        if (!read)
            continue;
        if (read->host == QStringLiteral("connected")) {
            steps.push_back({OpenStep::Kind::RelaySignIn, link});
        } else if (read->host == QStringLiteral("oauth")) {
            steps.push_back({OpenStep::Kind::OAuthCallback, link});
        } else if (read->host == QStringLiteral("card")) {
            if (const std::optional<QString> app = cardApp(link))
                steps.push_back({OpenStep::Kind::Card, link, *app, isFromCardApp(link)});
        } else {
            steps.push_back({OpenStep::Kind::InstallLink, link});
        }
    }
    for (const QString& link : links) {
        if (!readable(link) || !scheme(link) || scheme(link)->compare(QStringLiteral("file"), Qt::CaseInsensitive) != 0)
            continue;
        const QUrl url(link, QUrl::StrictMode);
        // A file on another host is not a file here.
        if (!url.isValid() || !url.isLocalFile() || url.hasQuery() || url.hasFragment()
            || !(url.host().isEmpty() || url.host() == QStringLiteral("localhost")))
            continue;
        // The path alone: "localhost" names this machine, not a network share.
        const QString path = url.path(QUrl::FullyDecoded);
        if (!path.startsWith(u'/'))
            continue;
        const QString name = QFileInfo(path).fileName();
        const qsizetype dot = name.lastIndexOf(u'.');
        const QString extension = dot < 0 ? QString() : name.mid(dot + 1);
        if (extension == bundleExtension || extension == QStringLiteral("json"))
            steps.push_back({OpenStep::Kind::InstallFile, path});
    }
    return steps;
}

QString OpenLinks::fromArgument(const QString& argument)
{
    // A scheme of two letters or more: a one-letter one would be a drive, and a path has none.
    if (const std::optional<QString> found = scheme(argument); found && found->size() > 1)
        return argument;
    return QUrl::fromLocalFile(QFileInfo(argument).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

} // namespace merrowby
