/*
 * Builds, stores and reads back a copy of an app's card together with the values it draws on, so
 * that a widget can show it from one file. `make` picks the card and gathers the values, `write`
 * stores them under the app's id, and `read` accepts only a file that decodes and names that app.
 * `writeIndex` lists the apps and then deletes files that belong to none of them, so a snapshot
 * lasts only while its app is in the entries. `ticks` and `fingerprint` judge a snapshot in memory
 * and touch no file.
 */
#include "core/surfaces/WidgetSnapshots.h"

#include "core/expr/AppScope.h"
#include "core/expr/LiveNow.h"
#include "core/network/Secrets.h"
#include "core/permissions/Permission.h"
#include "core/platform/Platforms.h"
#include "core/store/StoreFiles.h"
#include "core/store/TempFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace merrowby {

namespace {

const QString indexName = QStringLiteral("index.json");

// The id goes into the name unchanged, so callers first have it pass Permission::isAppID.
QString snapshotName(const QString& app)
{
    return app + QStringLiteral(".json");
}

// A member that is there and not null.
const JSONValue* present(const JSONObject& object, const QString& key)
{
    const JSONValue* value = object.find(key);
    return value && !value->isNull() ? value : nullptr;
}

// Depth first over array elements and object members' values; keys are never searched. Stops
// at the first value the test accepts.
bool anyValue(const JSONValue& value, const std::function<bool(const JSONValue&)>& test)
{
    // The value itself is tested before what it holds. That lets a test judge an object by its
    // keys, although the walk doesn't visit keys as values.
    if (test(value))
        return true;
    if (const JSONArray* elements = value.arrayValue()) {
        for (const JSONValue& element : *elements)
            if (anyValue(element, test))
                return true;
    } else if (const JSONObject* members = value.objectValue()) {
        for (const auto& member : *members)
            if (anyValue(member.value, test))
                return true;
    }
    return false;
}

bool showsTime(const JSONValue& value)
{
    // A pipe into "until" or "ago" counts down or up by itself.
    static const QRegularExpression relative(QStringLiteral("\\|\\s*(until|ago)\\b"),
                                             QRegularExpression::UseUnicodePropertiesOption);
    // A text like "due | until" matches. "until noon" doesn't, having no pipe, nor does "|
    // untilled", because \b wants the word to end there. A "progress" counts only together with
    // "from"; an object that fails the test is still searched inside.
    return anyValue(value, [](const JSONValue& each) {
        if (const JSONObject* object = each.objectValue())
            return object->contains(QStringLiteral("timer"))
                   || (object->contains(QStringLiteral("progress")) && object->contains(QStringLiteral("from")));
        if (const std::optional<QString> text = each.stringValue())
            return relative.match(*text).hasMatch();
        return false;
    });
}

// This is a plain text search, so "$meta" in ordinary prose counts as well. The mistake is
// harmless in that direction: `fingerprint` then keeps values it could have dropped.
bool mentionsMeta(const JSONValue& value)
{
    return anyValue(value, [](const JSONValue& each) {
        const std::optional<QString> text = each.stringValue();
        return text && text->contains(QStringLiteral("$meta"));
    });
}

// The group container made for the owner only, and tightened to that when it was made wider
// before; a link in its place is refused, as the files' writer refuses one in the folder's.
Result<void> makeContainer(const QString& container)
{
    // `mkpath` also succeeds when the folder is already there, or when a link to a folder is. That
    // is why `lstat` looks at the entry itself afterwards.
    if (!QDir().mkpath(container))
        return failed(QStringLiteral("Can't make the folder '%1'").arg(container));
    struct stat status {};
    const QByteArray path = QFile::encodeName(container);
    if (::lstat(path.constData(), &status) != 0)
        return failed(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(status.st_mode))
        return failed(QStringLiteral("'%1' isn't a folder").arg(container));
    // The mask takes in the set-id and sticky bits beside the permissions, so a folder that
    // differs only in those is changed too. One that already matches is spared the `chmod`.
    if ((status.st_mode & 07777) != WidgetSnapshots::folderMode
        && ::chmod(path.constData(), WidgetSnapshots::folderMode) != 0)
        return failed(QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

// Makes the container around the folder before the folder: TempFiles makes the folder itself.
Result<void> prepare(const QString& folder)
{
    // `cleanPath` drops a trailing slash. Without it the path of "/group/widgets/" would be
    // "/group/widgets" and not "/group", and the wrong folder would be prepared.
    return makeContainer(QFileInfo(QDir::cleanPath(folder)).path());
}

} // namespace

// Opens the file's own helper to others: WidgetActions keeps its folder in the same container and
// needs it made in the same way.
Result<void> WidgetSnapshots::makeContainerOf(const QString& folder)
{
    return prepare(folder);
}

// "style" is the document's own and "cardStyle" that of the chosen card. Optional members are left
// out when unset, which `fromJSON` reads back as unset.
JSONValue WidgetSnapshot::toJSON() const
{
    JSONObject unavailableObject;
    for (auto it = unavailable.cbegin(); it != unavailable.cend(); ++it)
        unavailableObject.insert(it.key(), it.value());
    JSONObject object{{QStringLiteral("app"), app},
                      {QStringLiteral("name"), name},
                      {QStringLiteral("layout"), layout},
                      {QStringLiteral("roots"), roots},
                      {QStringLiteral("unavailable"), unavailableObject},
                      {QStringLiteral("written"), written}};
    if (footer)
        object.insert(QStringLiteral("footer"), *footer);
    if (style)
        object.insert(QStringLiteral("style"), *style);
    if (cardStyle)
        object.insert(QStringLiteral("cardStyle"), *cardStyle);
    return object;
}

// Nothing is repaired: a required member that is missing or of the wrong type, or one entry of
// "unavailable" that isn't text, refuses the whole snapshot. The layout may be of any type, and an
// optional member that is null counts as absent.
std::optional<WidgetSnapshot> WidgetSnapshot::fromJSON(const JSONValue& value)
{
    const JSONObject* object = value.objectValue();
    if (!object)
        return std::nullopt;
    const JSONValue* app = object->find(QStringLiteral("app"));
    const JSONValue* name = object->find(QStringLiteral("name"));
    const JSONValue* layout = object->find(QStringLiteral("layout"));
    const JSONValue* roots = object->find(QStringLiteral("roots"));
    const JSONValue* unavailable = object->find(QStringLiteral("unavailable"));
    const JSONValue* written = object->find(QStringLiteral("written"));
    if (!app || !app->isString() || !name || !name->isString() || !layout || !roots || !roots->isObject()
        || !unavailable || !unavailable->isObject() || !written || !written->isNumber())
        return std::nullopt;
    WidgetSnapshot snapshot;
    snapshot.app = *app->stringValue();
    snapshot.name = *name->stringValue();
    snapshot.layout = *layout;
    snapshot.roots = *roots->objectValue();
    for (const auto& member : *unavailable->objectValue()) {
        if (!member.value.isString())
            return std::nullopt;
        snapshot.unavailable.insert(member.key, *member.value.stringValue());
    }
    snapshot.written = *written->numberValue();
    if (const JSONValue* footer = present(*object, QStringLiteral("footer")))
        snapshot.footer = *footer;
    if (const JSONValue* style = present(*object, QStringLiteral("style")))
        snapshot.style = *style;
    if (const JSONValue* cardStyle = present(*object, QStringLiteral("cardStyle")))
        snapshot.cardStyle = *cardStyle;
    return snapshot;
}

std::optional<QString> WidgetSnapshots::container(const QString& group)
{
    // The one group this desktop shares: the program's with its widget host.
    if (group != Secrets::widgetGroup)
        return std::nullopt;
    // `folder` here and WidgetActions::folder both place their own folder directly under this one,
    // so one prepared container serves the two.
    return StoreFiles::defaultRoot() + QStringLiteral("/group");
}

std::optional<QString> WidgetSnapshots::folder(const QString& group)
{
    const std::optional<QString> shared = container(group);
    if (!shared)
        return std::nullopt;
    return *shared + QStringLiteral("/widgets");
}

// Takes the values as they stand at the call, so a later change of state shows only in a new
// snapshot. Gives none when the document has no app id, no cards or no usable card with a layout.
std::optional<WidgetSnapshot> WidgetSnapshots::make(const JSONValue& document, const JSONObject& state,
                                                    const JSONObject& settings, const JSONObject& meta,
                                                    const QMap<QString, QString>& unavailable, const QString& platform,
                                                    const QDateTime& now)
{
    const JSONArray* listed = document[QStringLiteral("cards")].arrayValue();
    // `chosen` and `card` point into this array, so it has to live until the snapshot is filled.
    const JSONArray cards = listed ? *listed : JSONArray();
    const std::optional<QString> wanted = Platforms::cardID(document, platform);
    const std::optional<QString> app = document[QStringLiteral("app")].stringValue();
    if (!app || cards.empty())
        return std::nullopt;

    const JSONValue* chosen = nullptr;
    // The card meant for the platform goes first, and it is taken even when it has "params".
    for (const JSONValue& card : cards)
        if (card[QStringLiteral("id")].stringValue() == wanted) {
            chosen = &card;
            break;
        }
    // Otherwise the first card without "params" stands in, since this function is given no values
    // for them. Of three cards where only the first has "params", the second is chosen.
    if (!chosen)
        for (const JSONValue& card : cards)
            if (!card.isObject() || !card.objectValue()->contains(QStringLiteral("params"))) {
                chosen = &card;
                break;
            }
    // The fallback above can also stop at an entry that isn't an object. The result is then none,
    // and the search doesn't move on to the next card.
    if (!chosen || !chosen->isObject())
        return std::nullopt;
    const JSONObject& card = *chosen->objectValue();
    const JSONValue* layout = card.find(QStringLiteral("layout"));
    if (!layout)
        return std::nullopt;

    WidgetSnapshot snapshot;
    snapshot.app = *app;
    snapshot.name = document[QStringLiteral("name")].stringValue().value_or(*app);
    snapshot.layout = *layout;
    // A null member is left out, as reading the file back leaves it out.
    if (const JSONValue* footer = present(card, QStringLiteral("footer")))
        snapshot.footer = *footer;
    if (const JSONValue* cardStyle = present(card, QStringLiteral("style")))
        snapshot.cardStyle = *cardStyle;
    if (const JSONObject* top = document.objectValue())
        if (const JSONValue* style = present(*top, QStringLiteral("style")))
            snapshot.style = *style;
    snapshot.roots = AppScope::roots(document, state, settings, meta, {}, std::nullopt);
    snapshot.unavailable = unavailable;
    // Whole seconds are kept and the rest is cut off: 1999 ms is stored as 1.
    snapshot.written = std::floor(double(now.toMSecsSinceEpoch()) / 1000);
    return snapshot;
}

// True when the card changes with time alone. LiveNow is asked first, and `showsTime` adds what
// counts by itself, such as timers and relative times. Either the layout or the footer is enough.
bool WidgetSnapshots::ticks(const WidgetSnapshot& snapshot)
{
    const JSONValue* footer = snapshot.footer ? &*snapshot.footer : nullptr;
    if (LiveNow::tick({&snapshot.layout, footer}) != LiveNow::None)
        return true;
    return showsTime(snapshot.layout) || (footer && showsTime(*footer));
}

// Gives bytes by which two snapshots can be compared for what they show. Two that differ only in
// `written`, say 100 and 160, come out equal, because the copy's time is set to 0.
std::optional<QByteArray> WidgetSnapshots::fingerprint(const WidgetSnapshot& snapshot)
{
    WidgetSnapshot copy = snapshot;
    copy.written = 0;
    // When neither layout nor footer refers to the meta values, a change in them can't alter the
    // card, so they are dropped from the copy. The caller's snapshot keeps them.
    if (!mentionsMeta(copy.layout) && !(copy.footer && mentionsMeta(*copy.footer)))
        copy.roots.remove(QStringLiteral("meta"));
    // The encoding sorts every object's keys.
    const JSONValue encoded = copy.toJSON();
    // None means that there is nothing to compare. Two results of none compare equal as optionals,
    // so a caller has to check for it before taking the snapshots as alike.
    if (!encoded.readBack())
        return std::nullopt;
    return encoded.encoded();
}

// True means that the file was written, and false that the snapshot was too large and is not
// stored. An error stands for a bad id, a folder that can't be prepared, or a value that can't be
// encoded or written.
Result<bool> WidgetSnapshots::write(const WidgetSnapshot& snapshot, const QString& folder)
{
    // The id becomes a file name: only a real app id may, so no path can climb out.
    if (!Permission::isAppID(snapshot.app))
        return failed(QStringLiteral("'%1' isn't an app id").arg(snapshot.app));
    if (Result<void> made = prepare(folder); !made)
        return failed(made.error());
    const JSONValue value = snapshot.toJSON();
    if (!value.readBack())
        return failed(QStringLiteral("The snapshot of %1 can't be encoded").arg(snapshot.app));
    const QByteArray bytes = value.encoded();
    // `read` passes the same limit, so a larger file would be of no use to it. A snapshot of
    // exactly maxBytes is still written.
    if (bytes.size() > maxBytes) {
        // The widget then finds no snapshot rather than an old one.
        const QString path = folder + u'/' + snapshotName(snapshot.app);
        // `isFile` follows links, so a dangling one is caught by `isSymLink`. Removing takes the
        // link and not its target, and a real folder of that name is left alone.
        if (QFileInfo(path).isFile() || QFileInfo(path).isSymLink())
            QFile::remove(path);
        return false;
    }
    Result<QString> written = TempFiles::writePrivate(folder, snapshotName(snapshot.app), bytes);
    if (!written)
        return failed(written.error());
    return true;
}

// A refused id, an unreadable file, broken JSON and a wrong shape all give none, and the caller
// can't tell them apart.
std::optional<WidgetSnapshot> WidgetSnapshots::read(const QString& app, const QString& folder)
{
    if (!Permission::isAppID(app))
        return std::nullopt;
    const std::optional<TempFiles::Kept> kept = TempFiles::read(folder, snapshotName(app), maxBytes);
    if (!kept)
        return std::nullopt;
    const std::optional<JSONValue> value = JSONValue::parse(kept->bytes);
    if (!value)
        return std::nullopt;
    std::optional<WidgetSnapshot> snapshot = WidgetSnapshot::fromJSON(*value);
    // A file naming another app isn't this app's snapshot: its buttons and link would reach that one.
    if (!snapshot || snapshot->app != app)
        return std::nullopt;
    return snapshot;
}

Result<void> WidgetSnapshots::writeIndex(const std::vector<Entry>& entries, const QString& folder)
{
    if (Result<void> made = prepare(folder); !made)
        return made;
    JSONArray rows;
    rows.reserve(entries.size());
    // The index starts out in the set, or the sweep at the end would delete the file just written.
    QSet<QString> keep{indexName};
    for (const Entry& entry : entries) {
        rows.push_back(JSONObject{{QStringLiteral("id"), entry.id}, {QStringLiteral("name"), entry.name}});
        // An entry whose id isn't an app id still gets its row in the index, but no file name is
        // built from it and so nothing is kept for it.
        if (Permission::isAppID(entry.id))
            keep.insert(snapshotName(entry.id));
    }
    // The index is written before anything is deleted, so a failure here returns with all the
    // snapshots still in place.
    Result<QString> written = TempFiles::writePrivate(folder, indexName, JSONValue(std::move(rows)).encoded());
    if (!written)
        return failed(written.error());
    // Snapshots of apps that left the list go here, and anything else left in the folder.
    const QDir dir(folder);
    // Hidden files and dangling links are listed too, so they are swept as well. Folders aren't
    // listed and stay.
    const QStringList names = dir.entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : names)
        if (!keep.contains(name))
            QFile::remove(dir.filePath(name));
    return {};
}

// One malformed row empties the result, so a caller gets the whole list or nothing. The ids aren't
// checked here; `read` checks one before it names a file.
std::vector<WidgetSnapshots::Entry> WidgetSnapshots::index(const QString& folder)
{
    // An index of this many rows would be far larger than any list of apps.
    constexpr qint64 indexLimit = 4 * 1024 * 1024;
    const std::optional<TempFiles::Kept> kept = TempFiles::read(folder, indexName, indexLimit);
    if (!kept)
        return {};
    const std::optional<JSONValue> value = JSONValue::parse(kept->bytes);
    const JSONArray* rows = value ? value->arrayValue() : nullptr;
    if (!rows)
        return {};
    std::vector<Entry> entries;
    entries.reserve(rows->size());
    for (const JSONValue& row : *rows) {
        const std::optional<QString> id = row[QStringLiteral("id")].stringValue();
        const std::optional<QString> name = row[QStringLiteral("name")].stringValue();
        if (!row.isObject() || !id || !name)
            return {};
        entries.push_back({*id, *name});
    }
    return entries;
}

std::optional<QUrl> WidgetSnapshots::link(const QString& app)
{
    // In strict mode a character that doesn't belong in a URL makes it invalid, where the tolerant
    // mode would correct it without notice. The id itself isn't checked, so a valid link is no
    // promise that `app` accepts it.
    const QUrl url(QStringLiteral("merrowby://card/") + app, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// QUrl turns scheme and host into lower case as it parses, so their exact spelling can be tested
// only on the text. The other overload then parses the link and checks the id.
std::optional<QString> WidgetSnapshots::app(const QString& link)
{
    // Every link whose scheme and host are exactly these, with no user or port, begins so.
    if (!link.startsWith(QLatin1StringView("merrowby://card/"), Qt::CaseSensitive))
        return std::nullopt;
    return app(QUrl(link, QUrl::StrictMode));
}

std::optional<QString> WidgetSnapshots::app(const QUrl& url)
{
    if (url.scheme() != u"merrowby" || url.host() != u"card")
        return std::nullopt;
    // Only what follows the last slash counts, so the paths "/notes" and "/old/notes" both give
    // "notes". A query or fragment isn't part of the path and is ignored.
    const QString last = url.path().section(u'/', -1);
    if (!Permission::isAppID(last))
        return std::nullopt;
    return last;
}

} // namespace merrowby
