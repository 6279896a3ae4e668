#pragma once

// Card sources: places the user adds from which ready-made cards can be installed, a folder on
// this computer or a public GitHub repository (optionally at a branch, tag or commit, and a
// folder inside it). Pure functions over them: what the user types read into a source, its saved
// text and title, a folder scanned into cards, the GitHub addresses of the three reads of a
// repository (the commit, the folder listing, each file) and their replies read, the cards sorted
// and de-duplicated, and the cards a source shows beside the installed apps, a search and the
// verified Directory. Any thread.

#include "core/base/Error.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <variant>
#include <vector>

namespace merrowby {

namespace CardSources {

// A folder on this computer: an absolute, standardised path without a trailing "/" (but "/").
struct Folder {
    QString path;
    friend bool operator==(const Folder&, const Folder&) = default;
};

// A GitHub repository: `ref` a branch, tag or commit (none: the default branch), `path` a folder
// inside it with its pieces joined by "/" (empty: the root).
struct GitHub {
    QString owner;
    QString repo;
    std::optional<QString> ref;
    QString path;
    friend bool operator==(const GitHub&, const GitHub&) = default;
};

struct Source {
    std::variant<Folder, GitHub> where;

    static Source folder(QString path) { return {Folder{std::move(path)}}; }
    static Source github(QString owner, QString repo, std::optional<QString> ref = std::nullopt, QString path = {})
    {
        return {GitHub{std::move(owner), std::move(repo), std::move(ref), std::move(path)}};
    }
    const Folder* folder() const { return std::get_if<Folder>(&where); }
    const GitHub* github() const { return std::get_if<GitHub>(&where); }

    // The saved form, and the key everything about the source is kept under: the folder's path,
    // or the repository's web address ("/tree/<ref or HEAD>" and "/<path>" as needed). It parses
    // back to the same source.
    QString text() const;
    // The short title shown for it: the folder's name, "Merrowby cards" for the official
    // repository itself, else "owner/repo" and "/path" (the ref isn't shown).
    QString title() const;

    friend bool operator==(const Source&, const Source&) = default;
};

size_t qHash(const Source& source, size_t seed = 0);

// One card found in a source; its identity is its location's address.
struct Card {
    QString appID;
    QString name;
    std::optional<QString> description;
    std::optional<QString> symbol;
    // The file or app folder of a folder source; for GitHub, the address its bytes came from.
    QUrl location;
    // The file or folder name inside the source (for GitHub, the listed path's last piece).
    QString file;

    QString id() const { return location.toString(QUrl::FullyEncoded); }
    friend bool operator==(const Card&, const Card&) = default;
};

// The folder couldn't be listed; the system's own words.
class FolderUnreadable : public Error {
public:
    using Error::Error;
};

// Where GitHub is read: its REST API and raw-content origins ("https://host[:port]"). The
// program reads GitHub's own; a test points them at a fake of its own.
struct GitHubOrigins {
    QString api;
    QString raw;
    // The hosts of the two origins: the only ones a read may go to, redirects included.
    QSet<QString> hosts() const;
    static const GitHubOrigins& github();
};

// GitHub's web host and the same under "www".
inline const QString webHost = QStringLiteral("github.com");
inline const QString webHostWWW = QStringLiteral("www.github.com");

// The official repository's owner and name: the starter repository's, whose files the welcome
// window reads too.
const QString& officialOwner();
const QString& officialRepo();
// The official repository's web address.
const QString& official();
// The saved list a new user starts with: the official repository alone.
const QStringList& defaults();
// The two hosts a GitHub source may be read from: GitHub's REST API and raw-content hosts.
const QSet<QString>& githubHosts();

// Files above this many bytes are never read as cards.
inline constexpr qint64 maxFile = 5242880;

// The source a typed text names: an absolute folder path ("~" and "~/" stand for `home`), or an
// https address of a repository on GitHub's web host with an optional "/tree/<ref>/<folder>".
std::optional<Source> parse(const QString& typed, const QString& home);

// A folder is neither; a GitHub source is official when its owner and repository are the
// official ones, whatever the case, and the default when it is also at no ref and the root.
bool isDefault(const Source& source);
bool isOfficial(const Source& source);

// The saved list with the source's text appended, unless a saved text equals it ignoring case.
QStringList adding(const Source& source, const QStringList& saved);

// The card that a file's bytes hold (an app document, a single-JSON or a zip bundle); none when
// they read as no app with a non-empty "app" id.
std::optional<Card> card(const QByteArray& bytes, const QUrl& location, const QString& file);
// Whether a listed file may hold a card: not hidden, ending ".json" or ".quillet".
bool isCandidate(const QString& file);
// The cards of a folder (app folders, documents and bundles, no hidden entry and no link),
// sorted; throws FolderUnreadable when the folder itself can't be listed.
std::vector<Card> scan(const QUrl& folder);
// By name as file managers order names (then by file), the first card of each app id kept.
std::vector<Card> sorted(std::vector<Card> cards);

// The addresses of a repository's three reads.
QUrl commitURL(const QString& owner, const QString& repo, const std::optional<QString>& ref,
               const GitHubOrigins& at = GitHubOrigins::github());
QUrl contentsURL(const QString& owner, const QString& repo, const QString& path, const QString& sha,
                 const GitHubOrigins& at = GitHubOrigins::github());
QUrl rawURL(const QString& owner, const QString& repo, const QString& sha, const QString& path,
            const GitHubOrigins& at = GitHubOrigins::github());

// The commit reply's sha (40 hexadecimal digits, lower case); none for anything else.
std::optional<QString> sha(const QByteArray& reply);
// The paths of the card files of a folder listing reply; none when the reply isn't a listing.
std::optional<QStringList> githubFiles(const QByteArray& reply);

// The cards not installed that match every word of the search in their name or app id.
std::vector<Card> available(const std::vector<Card>& cards, const QSet<QString>& installed, const QString& query);
// What a source shows: `available`, except that the official repository shows nothing until the
// verified Directory is known and then nothing that the Directory or another source offers.
std::vector<Card> shown(const std::vector<Card>& cards, const Source& from, const QSet<QString>& installed,
                        const std::optional<QSet<QString>>& verifiedDirectory, const QSet<QString>& offered,
                        const QString& query);

} // namespace CardSources
} // namespace merrowby
