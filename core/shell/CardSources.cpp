/*
 * Moves between three forms of a source: what the user typed, the Source value, and the text it is
 * saved under. parse() makes the value and Source::text() writes it back, so the two must change
 * together. A local folder goes through scan(), which reads each entry into a card and hands the
 * lot to sorted(). For a repository, commitURL()'s reply goes through sha(), whose result pins
 * contentsURL() and rawURL() to one commit; githubFiles() picks the paths from the listing, and
 * card() reads a file's bytes. available() and shown() then filter finished cards. The only
 * lasting state is a few constants built on first use.
 */
#include "core/shell/CardSources.h"

#include "core/agent/Starters.h"
#include "core/json/JSONValue.h"
#include "core/shell/Gallery.h"
#include "core/store/Bundles.h"
#include "core/text/Unicode.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace merrowby {

namespace {

// Both words are written by Source::text() and recognised by parse(); changing one side alone
// would stop saved texts from reading back.
const QString tree = QStringLiteral("tree");
const QString head = QStringLiteral("HEAD");

QString webOrigin()
{
    return QStringLiteral("https://") + CardSources::webHost;
}

// A path piece GitHub's addresses may hold as it is: letters, marks and digits of any script,
// "-", "_" and ".", and never "." or ".." alone.
bool isPlainPiece(const QString& piece)
{
    if (piece.isEmpty() || piece == u"." || piece == u"..")
        return false;
    // Walks by code point, not by QChar: one above 0xFFFF fills two units, and stepping by one
    // would test its second half alone and refuse the letter.
    for (qsizetype at = 0; at < piece.size();) {
        const char32_t c = Unicode::codePointAt(piece, at);
        at += c > 0xFFFF ? 2 : 1;
        if (c == U'-' || c == U'_' || c == U'.')
            continue;
        const auto category = QChar::category(c);
        // The two ranges lean on the order of QChar's Category values: marks and numbers lie
        // together, and so do the letters. Spaces, "/", "?", "#" and "%" fall outside, so a piece
        // can't alter the shape of an address it is joined into.
        const bool letterOrDigit = (category >= QChar::Mark_NonSpacing && category <= QChar::Number_Other)
                                   || (category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other);
        if (!letterOrDigit)
            return false;
    }
    return true;
}

// The match is case-sensitive, so "a.JSON" is no card file. Hidden names are left to the callers:
// isCandidate() and scan() each drop them.
bool isCardFileName(const QString& name)
{
    return name.endsWith(QStringLiteral(".json")) || name.endsWith(QStringLiteral(".quillet"));
}

// The card a read bundle describes: its document's non-empty "app" text is required.
std::optional<CardSources::Card> cardOf(const Bundles::Contents& contents, const QUrl& location, const QString& file)
{
    const JSONValue& document = contents.app;
    if (!document.isObject())
        return std::nullopt;
    const std::optional<QString> appID = document["app"].stringValue();
    if (!appID || appID->isEmpty())
        return std::nullopt;
    CardSources::Card card;
    card.appID = *appID;
    const std::optional<QString> name = document["name"].stringValue();
    // A missing or empty name falls back to the app id, so sorting, searching and display have a
    // non-empty name to work with.
    card.name = name && !name->isEmpty() ? *name : *appID;
    card.description = document["description"].stringValue();
    card.symbol = document["icon"].stringValue();
    card.location = location;
    card.file = file;
    return card;
}

// The root already ends in "/": "/" and "a" give "/a", while "/cards" and "a" give "/cards/a".
QString joined(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

} // namespace

QString CardSources::Source::text() const
{
    if (const Folder* local = folder())
        return local->path;
    // The variant has two alternatives, so a source that isn't a folder holds a repository and the
    // pointer isn't null.
    const GitHub& repository = *github();
    QString text = webOrigin() + u'/' + repository.owner + u'/' + repository.repo;
    // A folder can only follow a ref in this form, so one without a ref is written under HEAD:
    // path "cards" gives "/tree/HEAD/cards", which parse() turns back into no ref. With neither
    // ref nor path, the plain repository address stands.
    if (repository.ref)
        text += u'/' + tree + u'/' + *repository.ref;
    else if (!repository.path.isEmpty())
        text += u'/' + tree + u'/' + head;
    if (!repository.path.isEmpty())
        text += u'/' + repository.path;
    return text;
}

QString CardSources::Source::title() const
{
    if (const Folder* local = folder()) {
        // The root has no last piece; cutting after its only "/" would leave an empty title. Other
        // paths keep the last piece, "/home/u/cards" giving "cards".
        if (local->path == u"/")
            return local->path;
        return local->path.mid(local->path.lastIndexOf(u'/') + 1);
    }
    if (isDefault(*this))
        return QStringLiteral("Merrowby cards");
    const GitHub& repository = *github();
    QString title = repository.owner + u'/' + repository.repo;
    if (!repository.path.isEmpty())
        title += u'/' + repository.path;
    return title;
}

// Must agree with Source's operator==: equal sources need equal hashes. The 0 and 1 set folders
// apart from repositories, and has_value() sets no ref apart from an empty one. Case counts here,
// unlike in isOfficial().
size_t qHash(const CardSources::Source& source, size_t seed)
{
    if (const CardSources::Folder* folder = source.folder())
        return qHashMulti(seed, 0, folder->path);
    const CardSources::GitHub& repository = *source.github();
    return qHashMulti(seed, 1, repository.owner, repository.repo, repository.ref.has_value(),
                      repository.ref.value_or(QString()), repository.path);
}

QSet<QString> CardSources::GitHubOrigins::hosts() const
{
    return {QUrl(api).host(), QUrl(raw).host()};
}

const CardSources::GitHubOrigins& CardSources::GitHubOrigins::github()
{
    static const GitHubOrigins origins{QStringLiteral("https://api.github.com"),
                                       QStringLiteral("https://raw.githubusercontent.com")};
    return origins;
}

const QString& CardSources::officialOwner()
{
    return Starters::owner;
}

const QString& CardSources::officialRepo()
{
    return Starters::repo;
}

const QString& CardSources::official()
{
    // Built once, at the first call, so the returned reference stays good for later callers.
    static const QString address = webOrigin() + u'/' + officialOwner() + u'/' + officialRepo();
    return address;
}

const QStringList& CardSources::defaults()
{
    static const QStringList list{official()};
    return list;
}

const QSet<QString>& CardSources::githubHosts()
{
    static const QSet<QString> hosts = GitHubOrigins::github().hosts();
    return hosts;
}

// Tries the folder form first, then the web address; a text that fits neither gives none. Nothing
// is looked up on disk or online, so a source that parses may still not exist.
std::optional<CardSources::Source> CardSources::parse(const QString& typed, const QString& home)
{
    QString text = Unicode::trimmedWithLineBreaks(typed);
    if (text.isEmpty())
        return std::nullopt;
    // With home "/home/u", "~/cards" becomes "/home/u/cards". "~name" isn't expanded and is
    // refused further down, since it starts with neither "/" nor "https:".
    if (text == u"~" || text.startsWith(QStringLiteral("~/")))
        text = home + text.mid(1);

    if (text.startsWith(u'/')) {
        // cleanPath folds inner steps, "/a/b/../c" becoming "/a/c". A ".." still present after
        // that couldn't be folded, and the path is refused.
        QString path = QDir::cleanPath(text);
        const QStringList pieces = path.split(u'/', Qt::SkipEmptyParts);
        if (pieces.contains(QStringLiteral("..")))
            return std::nullopt;
        // The size test keeps the root itself from being cut to an empty path.
        if (path.size() > 1 && path.endsWith(u'/'))
            path.chop(1);
        return Source::folder(path);
    }

    // The "/" belongs to the test, so a longer host name that merely starts the same way gets no
    // scheme added.
    if (text.startsWith(webHost + u'/') || text.startsWith(webHostWWW + u'/'))
        text = QStringLiteral("https://") + text;
    // The scheme as written: the reader would lower "HTTPS" to "https".
    if (!text.startsWith(QStringLiteral("https:")))
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https")
        return std::nullopt;
    const QString host = Unicode::toLower(url.host());
    if (host != webHost && host != webHostWWW)
        return std::nullopt;
    // Decoding comes before the split and the check, so an escaped "%2F" separates pieces and an
    // escaped "%3F" is refused as "?". Doubled and trailing slashes drop out as empty pieces.
    const QStringList pieces = url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
    if (pieces.size() < 2 || !std::all_of(pieces.begin(), pieces.end(), isPlainPiece))
        return std::nullopt;
    const QString& owner = pieces[0];
    QString repo = pieces[1];
    // A clone address names the same repository: "repo.git" becomes "repo". A piece that is just
    // ".git" ends up empty and is refused below.
    if (repo.endsWith(QStringLiteral(".git")))
        repo.chop(4);
    if (repo.isEmpty())
        return std::nullopt;
    if (pieces.size() == 2)
        return Source::github(owner, repo);
    // "/owner/repo/tree/main/cards/new" gives ref "main" and path "cards/new". The ref is exactly
    // one piece and the rest is the folder. HEAD becomes no ref, so that such a link equals the
    // plain one. Other shapes, such as "/tree" with nothing after it, are refused.
    if (pieces.size() > 3 && pieces[2] == tree) {
        std::optional<QString> ref;
        if (pieces[3] != head)
            ref = pieces[3];
        return Source::github(owner, repo, ref, pieces.mid(4).join(u'/'));
    }
    return std::nullopt;
}

// GitHub ignores case in owner and repository names, so both sides are lowered. Ref and path play
// no part here; isDefault() adds them.
bool CardSources::isOfficial(const Source& source)
{
    const GitHub* repository = source.github();
    return repository && Unicode::toLower(repository->owner) == Unicode::toLower(officialOwner())
           && Unicode::toLower(repository->repo) == Unicode::toLower(officialRepo());
}

bool CardSources::isDefault(const Source& source)
{
    // isOfficial() is false for a folder, so it must stay first: the dereferences after it rely on
    // a repository being there.
    return isOfficial(source) && !source.github()->ref && source.github()->path.isEmpty();
}

// On a match the list comes back unchanged, the entry keeping its place and its spelling.
QStringList CardSources::adding(const Source& source, const QStringList& saved)
{
    const QString text = source.text();
    const QString lower = Unicode::toLower(text);
    for (const QString& existing : saved)
        if (Unicode::toLower(existing) == lower)
            return saved;
    QStringList list = saved;
    list << text;
    return list;
}

std::optional<CardSources::Card> CardSources::card(const QByteArray& bytes, const QUrl& location, const QString& file)
{
    const Result<Bundles::Contents> contents = Bundles::read(bytes);
    if (!contents)
        return std::nullopt;
    return cardOf(*contents, location, file);
}

bool CardSources::isCandidate(const QString& file)
{
    return !file.startsWith(u'.') && isCardFileName(file);
}

// An entry that can't be read, or holds no app, is skipped without a word; only a failure to open
// the folder itself throws.
std::vector<CardSources::Card> CardSources::scan(const QUrl& folder)
{
    const QString path = folder.toLocalFile();
    const QByteArray encoded = QFile::encodeName(path);
    DIR* listing = ::opendir(encoded.constData());
    // errno is read at once, before another system call can overwrite it.
    if (!listing)
        throw FolderUnreadable(QString::fromStdString(std::error_code(errno, std::generic_category()).message()));
    // Names are gathered first, so the directory handle is closed before the entries are read. The
    // dot test also drops "." and "..".
    QStringList names;
    while (const dirent* entry = ::readdir(listing)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!name.startsWith(u'.'))
            names << name;
    }
    ::closedir(listing);

    std::vector<Card> cards;
    for (const QString& name : names) {
        const QString entryPath = joined(path, name);
        struct stat attributes {};
        // lstat describes a link itself rather than its target, so a link is neither directory nor
        // regular file below and is passed over. An entry removed since the listing fails here.
        if (::lstat(QFile::encodeName(entryPath).constData(), &attributes) != 0)
            continue;
        const QUrl location = QUrl::fromLocalFile(entryPath);
        if (S_ISDIR(attributes.st_mode)) {
            // A directory needs no particular ending; whether it is an app folder rests on what
            // the read gives.
            const Result<Bundles::Contents> contents = Bundles::readPath(entryPath);
            if (!contents)
                continue;
            if (std::optional<Card> found = cardOf(*contents, location, name))
                cards.push_back(std::move(*found));
        } else if (S_ISREG(attributes.st_mode)) {
            // Size is tested before opening, so a large file isn't loaded. The limit itself is
            // allowed: 5242880 bytes pass, one more doesn't.
            if (!isCardFileName(name) || attributes.st_size > maxFile)
                continue;
            QFile file(entryPath);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            // readAll() returns whatever it got before a failure, so the error state has to be
            // checked or a cut-off file would be parsed.
            if (file.error() != QFileDevice::NoError)
                continue;
            if (std::optional<Card> found = card(bytes, location, name))
                cards.push_back(std::move(*found));
        }
    }
    return sorted(std::move(cards));
}

std::vector<CardSources::Card> CardSources::sorted(std::vector<Card> cards)
{
    // Equal names fall back to the file name by code point; cards equal in both keep the order
    // they came in.
    std::stable_sort(cards.begin(), cards.end(), [](const Card& a, const Card& b) {
        const int order = Gallery::compareNames(a.name, b.name);
        if (order != 0)
            return order < 0;
        return Unicode::compareCodePoints(a.file, b.file) < 0;
    });
    // Dropping repeats has to follow the sort, since the first card of an app id wins: with "Beta"
    // and "Alpha" for one id, "Alpha" stays.
    std::vector<Card> kept;
    QSet<QString> seen;
    for (Card& card : cards) {
        if (seen.contains(card.appID))
            continue;
        // The id is recorded before the card is moved from, while its text is still there.
        seen.insert(card.appID);
        kept.push_back(std::move(card));
    }
    return kept;
}

QUrl CardSources::commitURL(const QString& owner, const QString& repo, const std::optional<QString>& ref,
                            const GitHubOrigins& at)
{
    return QUrl(at.api + QStringLiteral("/repos/") + owner + u'/' + repo + QStringLiteral("/commits/")
                + ref.value_or(head));
}

// Takes path before sha, whereas rawURL() takes sha before path. All are strings, so the compiler
// won't notice a swap.
QUrl CardSources::contentsURL(const QString& owner, const QString& repo, const QString& path, const QString& sha,
                              const GitHubOrigins& at)
{
    return QUrl(at.api + QStringLiteral("/repos/") + owner + u'/' + repo + QStringLiteral("/contents/") + path
                + QStringLiteral("?ref=") + sha);
}

QUrl CardSources::rawURL(const QString& owner, const QString& repo, const QString& sha, const QString& path,
                         const GitHubOrigins& at)
{
    return QUrl(at.raw + u'/' + owner + u'/' + repo + u'/' + sha + u'/' + path);
}

std::optional<QString> CardSources::sha(const QByteArray& reply)
{
    // Invalid sequences become U+FFFD, and a leading byte order mark stays a character.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const QString text = Unicode::toLower(Unicode::trimmedWithLineBreaks(decoder.decode(reply)));
    // The whole trimmed reply must be the digits, so a JSON document or an error text gives none.
    if (text.size() != 40)
        return std::nullopt;
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return std::nullopt;
    return text;
}

std::optional<QStringList> CardSources::githubFiles(const QByteArray& reply)
{
    const std::optional<JSONValue> document = JSONValue::parse(reply);
    // A reply that isn't an array gives none, while an empty array gives an empty list: a folder
    // with no files is still a listing.
    const JSONArray* entries = document ? document->arrayValue() : nullptr;
    if (!entries)
        return std::nullopt;
    QStringList paths;
    for (const JSONValue& entry : *entries) {
        if (!entry.isObject() || entry["type"].stringValue() != QStringLiteral("file"))
            continue;
        const std::optional<QString> name = entry["name"].stringValue();
        const std::optional<QString> path = entry["path"].stringValue();
        if (!name || !isCandidate(*name) || !path)
            continue;
        // An entry without a size passes; only a stated size above the limit drops it.
        if (const std::optional<int64_t> size = entry["size"].intValue(); size && *size > maxFile)
            continue;
        // Listed paths end up in rawURL() addresses, so their pieces meet the same rule as typed
        // ones.
        const QStringList pieces = path->split(u'/', Qt::SkipEmptyParts);
        if (!std::all_of(pieces.begin(), pieces.end(), isPlainPiece))
            continue;
        paths << *path;
    }
    return paths;
}

std::vector<CardSources::Card> CardSources::available(const std::vector<Card>& cards, const QSet<QString>& installed,
                                                      const QString& query)
{
    const QStringList words = Gallery::searchWords(query);
    std::vector<Card> kept;
    for (const Card& card : cards)
        if (!installed.contains(card.appID) && Gallery::matchesWords(card.name, card.appID, words))
            kept.push_back(card);
    return kept;
}

std::vector<CardSources::Card> CardSources::shown(const std::vector<Card>& cards, const Source& from,
                                                  const QSet<QString>& installed,
                                                  const std::optional<QSet<QString>>& verifiedDirectory,
                                                  const QSet<QString>& offered, const QString& query)
{
    // Tests isOfficial(), not isDefault(), so the official repository at a ref or in a folder
    // follows the Directory rule as well.
    if (!isOfficial(from))
        return available(cards, installed, query);
    // The official cards are also in the Directory: until it is known, nothing of them shows,
    // and then only what neither the Directory nor another source offers.
    if (!verifiedDirectory)
        return {};
    // available() uses its set purely to leave cards out, so the union can go in as "installed".
    // With a installed, b in the Directory and c offered elsewhere, cards a, b, c and d leave d.
    QSet<QString> hidden = installed;
    hidden.unite(*verifiedDirectory);
    hidden.unite(offered);
    return available(cards, hidden, query);
}

} // namespace merrowby
