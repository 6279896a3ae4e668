/*
 * Keeps the launcher and icon files of cards in step with the library's apps. The folder is the
 * record: `installed` parses it afresh each time launchers are looked up, and `m_ids` is a copy of
 * its ids that `refreshIDs` renews after launchers are written or trashed. A change reaches the
 * files in two steps: `refresh` compares fingerprints with `m_lastCards` and queues `update`,
 * which sets what the launchers on disk say against what the cards look like now and passes those
 * to be rewritten to `write`. Only `add` makes a launcher for a card that has none; it goes
 * through `write` too.
 */
#include "app/library/CardDesktopApps.h"

#include "app/library/CardActionIntent.h"
#include "app/library/Library.h"
#include "app/library/LibraryGrants.h"
#include "app/library/Logging.h"
#include "app/runtime/RunningApp.h"
#include "core/json/JSONValue.h"
#include "core/platform/Platforms.h"
#include "core/shell/AppLook.h"
#include "core/store/CardLaunchers.h"
#include "core/store/DesktopEntry.h"
#include "core/store/StoreFiles.h"
#include "core/surfaces/MenubarStatus.h"
#include "core/view/Symbols.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <gio/gio.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace merrowby {
namespace {

// The icon's canvas and its rounded square, in pixels: the square is 824/1024 of the side.
constexpr int iconSide = 512;
// 512 * 824 / 1024 gives a square of 412 pixels, which leaves a clear margin of 50 on each side.
constexpr double squareSide = iconSide * 824.0 / 1024.0;
// Scales with the square: 412 * 185.4 / 824 is a radius of 92.7 pixels.
constexpr double cornerRadius = squareSide * 185.4 / 824.0;
const QString fallbackSymbol = QStringLiteral("square.stack");
// Where an icon can't be drawn, the launcher shows the program's own.
const QString programIcon = QStringLiteral("merrowby");

QString dataHome()
{
    // The XDG rules have a relative path ignored, so only a value starting with "/" counts; an
    // unset or empty variable falls to the default in the same test.
    const QString set = qEnvironmentVariable("XDG_DATA_HOME");
    return set.startsWith(u'/') ? set : QDir::homePath() + QStringLiteral("/.local/share");
}

// Written to a temporary file beside `path` and renamed over it.
Result<void> writeWhole(const QString& path, const QByteArray& bytes)
{
    // Until `commit` succeeds the old file at `path` stays untouched. A short write, as on a full
    // disk, returns before the commit, and the destructor then drops the temporary file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return failed(
            QStringLiteral("The file “%1” couldn't be saved: %2.").arg(QFileInfo(path).fileName(), file.errorString()));
    return {};
}

// The desktop's own trash (GIO): the home trash for a file on the home's disk, a top-level
// trash folder on another. Empty on success, else the reason.
QString trashFile(const QString& path)
{
    // GIO hands over ownership of both the GFile and, on failure, the GError, so each is released
    // here on every path; the reason is copied into a QString before its error is freed.
    GFile* file = g_file_new_for_path(QFile::encodeName(path).constData());
    GError* error = nullptr;
    const bool trashed = g_file_trash(file, nullptr, &error);
    g_object_unref(file);
    if (trashed)
        return {};
    const QString reason = error ? QString::fromUtf8(error->message) : QStringLiteral("The trash can't be reached.");
    if (error)
        g_error_free(error);
    return reason;
}

// None without a store or without a stored icon. `renderIcon` then draws the symbol and
// `iconDigest` gives an empty text.
std::optional<QByteArray> storedIcon(const RunningApp& app)
{
    if (!app.store())
        return std::nullopt;
    return app.store()->icon(app.id());
}

// The first 8 bytes of the hash, as 16 hex digits: enough to notice a changed picture while the
// look stays short.
QString iconDigest(const RunningApp& app)
{
    const std::optional<QByteArray> bytes = storedIcon(app);
    if (!bytes)
        return {};
    return QString::fromLatin1(QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256).left(8).toHex());
}

} // namespace

// Needs the application object to exist, since Qt works out the program's path from it. The
// sandbox variable counts as soon as it is set, even to an empty value.
CardDesktopApps::Places CardDesktopApps::Places::current()
{
    const QString data = dataHome();
    return {data + QStringLiteral("/applications"), data + QStringLiteral("/icons/hicolor/512x512/apps"),
            QCoreApplication::applicationFilePath(), qEnvironmentVariableIsSet("MERROWBY_SANDBOX")};
}

// Never deleted, so no destructor of this QObject runs during static teardown after the
// application object is gone. The places are read once, at the first call; later changes of the
// environment have no effect.
CardDesktopApps& CardDesktopApps::shared()
{
    static CardDesktopApps* apps = new CardDesktopApps(Places::current());
    return *apps;
}

CardDesktopApps::CardDesktopApps(Places places, QObject* parent) : QObject(parent), m_places(std::move(places))
{
    if (outsideSandboxMode())
        refreshIDs();
}

void CardDesktopApps::setPrompts(Ask ask, Alert alert, Reveal reveal)
{
    m_ask = std::move(ask);
    m_alert = std::move(alert);
    m_reveal = std::move(reveal);
}

// Looks in the folder, not in `m_ids`, so a launcher deleted or added by hand is seen at once.
// Each call parses the folder's launchers again.
std::optional<QString> CardDesktopApps::launcherPath(const QString& id) const
{
    const QMap<QString, Installed> all = installed();
    if (const auto found = all.constFind(id); found != all.constEnd())
        return found->path;
    return std::nullopt;
}

QMap<QString, CardDesktopApps::Installed> CardDesktopApps::installed() const
{
    QStringList names = QDir(m_places.applications)
                            .entryList({CardLaunchers::filePrefix + QStringLiteral("*.desktop")},
                                       QDir::Files | QDir::Hidden | QDir::CaseSensitive, QDir::NoSort);
    // The listing is unsorted, so sorting here is what makes "the first by file name" the same on
    // every run when two files name one id.
    std::sort(names.begin(), names.end());
    QMap<QString, Installed> result;
    for (const QString& name : std::as_const(names)) {
        const QString path = m_places.applications + u'/' + name;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Reading one byte past the limit bounds the memory used for a huge file, yet still leaves
        // its bytes longer than the limit for the parser to see.
        const Result<DesktopEntry> entry = DesktopEntry::parse(file.read(DesktopEntry::maxBytes + 1));
        if (!entry)
            continue;
        const std::optional<QString> id = CardLaunchers::app(*entry);
        // The id comes from the entry's content, not from its file name, so a renamed launcher
        // still counts for its card. An entry with no card id, or one already listed, is passed
        // over.
        if (!id || result.contains(*id))
            continue;
        // A missing name or look becomes an empty text; the launcher is listed all the same and so
        // can still be updated or trashed.
        result.insert(*id, {path, entry->value(QStringLiteral("Name")).value_or(QString()),
                            entry->value(CardLaunchers::lookKey).value_or(QString())});
    }
    return result;
}

void CardDesktopApps::setIDs(QSet<QString> ids)
{
    if (ids == m_ids)
        return;
    // Stored before the signal, so a slot that calls `ids()` reads the new set.
    m_ids = std::move(ids);
    Q_EMIT idsChanged();
}

void CardDesktopApps::refreshIDs()
{
    if (!outsideSandboxMode())
        return;
    QSet<QString> ids;
    const QMap<QString, Installed> all = installed();
    for (auto it = all.begin(); it != all.end(); ++it)
        ids.insert(it.key());
    setIDs(std::move(ids));
}

QString CardDesktopApps::appName(const RunningApp& app)
{
    return app.document()[QStringLiteral("name")].stringValue().value_or(app.id());
}

// The menu bar view's icon wins over the document's own, and "square.stack" stands in when neither
// is a text. With an accent of "red" and no icon this gives "square.stack|red"; without an accent
// the bar stays: "square.stack|". `renderIcon` takes the symbol back out of the first section, so
// the order of the two parts matters.
QString CardDesktopApps::iconLook(const JSONValue& document)
{
    QString symbol = fallbackSymbol;
    const std::optional<JSONValue> menubar = MenubarStatus::menubarView(document);
    if (std::optional<QString> icon = menubar ? (*menubar)[QStringLiteral("icon")].stringValue() : std::nullopt)
        symbol = *icon;
    else if (std::optional<QString> own = document[QStringLiteral("icon")].stringValue())
        symbol = *own;
    const QString accent =
        document[QStringLiteral("style")][QStringLiteral("accent")].stringValue().value_or(QString());
    return symbol + u'|' + accent;
}

std::vector<Expose::Item> CardDesktopApps::actions(const Library& library, const RunningApp& app)
{
    if (!CardActionQuery::offers(library, app))
        return {};
    return Expose::items(app.document(), Platforms::current());
}

// `write` stores this text in the launcher and `update` later compares it with a newly made one,
// so a change of its format makes the looks already on disk differ. A card with no icon, accent or
// actions gives "v1|square.stack||".
QString CardDesktopApps::cardLook(const Library& library, const RunningApp& app)
{
    QString look = QStringLiteral("v1|") + iconLook(app.document()) + u'|' + iconDigest(app);
    if (const QString offered = CardLaunchers::actionsLook(actions(library, app)); !offered.isEmpty())
        look += u'|' + offered;
    return look;
}

// Unlike `cardLook` it includes the name, since a rename must also start an update. The separator
// 0x1f, a control character, keeps neighbouring parts apart: without one, "ab" then "c" would
// equal "a" then "bc". Kept in memory only, never written to a launcher.
QString CardDesktopApps::fingerprint(const Library& library, const RunningApp& app) const
{
    // The icon's bytes, not the picture object, so the same picture read again changes nothing.
    return appName(app) + QChar(0x1f) + iconLook(app.document()) + QChar(0x1f) + iconDigest(app) + QChar(0x1f)
           + CardLaunchers::actionsLook(actions(library, app));
}

void CardDesktopApps::watch(Library& library, RunningApp& app)
{
    // The map holds QPointers, which turn null when an app object is destroyed. A new object for
    // the same id is therefore connected even if it lands at the old address, while a second call
    // for a live one doesn't connect twice.
    if (m_watched.value(app.id()) == &app)
        return;
    m_watched.insert(app.id(), &app);
    // Connected with this as the context: they go with the app object or with this.
    const auto again = [this, held = QPointer<Library>(&library)] {
        // The connections can outlast the library, so it is held by a guarded pointer and checked
        // at each signal.
        if (held)
            refresh(*held);
    };
    for (auto signal :
         {&RunningSetup::settingsChanged, &RunningSetup::connectionsChanged, &RunningSetup::signInsChanged})
        connect(&app.setup(), signal, this, again);
}

QImage CardDesktopApps::renderIcon(const RunningApp& app)
{
    // Text can only be drawn with a GUI application. The null image returned otherwise makes
    // `write` name the program's own icon.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    QImage image(iconSide, iconSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double inset = (iconSide - squareSide) / 2;
    const QRectF square(inset, inset, squareSide, squareSide);
    QPainterPath rounded;
    rounded.addRoundedRect(square, cornerRadius, cornerRadius);
    // The clip rounds the corners of a picture, which is drawn as a plain rectangle reaching to or
    // past the square's edges.
    painter.setClipPath(rounded);
    QImage picture;
    if (const std::optional<QByteArray> bytes = storedIcon(app))
        picture = QImage::fromData(*bytes);
    // Bytes that don't decode as an image give a null picture and fall through to the drawn
    // symbol, as if there were no icon.
    if (!picture.isNull()) {
        // Scales until the shorter side fills the square and centres the rest: a 1000 by 500
        // picture becomes 824 by 412, its left edge at 256 - 412 = -156, and the clip cuts 206
        // pixels from each side.
        const QSize filled = picture.size().scaled(square.size().toSize(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(square.center().x() - filled.width() / 2.0, square.center().y() - filled.height() / 2.0,
                            filled.width(), filled.height());
        painter.drawImage(target, picture);
        return image;
    }
    // One file serves light and dark desktops alike, so the accent is always resolved for the
    // light scheme.
    const view::Rgba accent = AppLook::accent(app.id(), app.document()).resolve(view::ColorScheme::Light);
    const QColor colour = QColor::fromRgbF(float(accent.r), float(accent.g), float(accent.b), 1.0f);
    QLinearGradient gradient(square.topLeft(), square.bottomLeft());
    gradient.setColorAt(0, colour.lighter(125));
    gradient.setColorAt(1, colour.darker(115));
    painter.fillPath(rounded, gradient);
    const QString symbol = iconLook(app.document()).section(u'|', 0, 0);
    // A symbol without a glyph leaves the plain gradient, which is still a usable icon.
    if (const QString glyph = view::Symbols::glyph(symbol); !glyph.isEmpty()) {
        QFont font(QString::fromLatin1(view::Symbols::fontFamily));
        font.setPixelSize(int(squareSide / 2));
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(square, Qt::AlignCenter, glyph);
    }
    return image;
}

// The id goes into the path as it is, so call this only for an id that `CardLaunchers` has
// accepted: `write` checks it through `fileName` first, and `moveToTrash` has found it among the
// installed launchers.
QString CardDesktopApps::iconPath(const QString& id) const
{
    return m_places.icons + u'/' + CardLaunchers::filePrefix + id + QStringLiteral(".png");
}

// Doesn't look at sandbox mode itself: `update` and `add` do so before calling, and any new caller
// must too. The steps run from checks to changes, so a bad id or a foreign file in the way stops
// it before any launcher or icon is touched.
Result<QString> CardDesktopApps::write(const Library& library, const RunningApp& app, const QString& name)
{
    const std::optional<QString> file = CardLaunchers::fileName(app.id());
    if (!file)
        return failed(QStringLiteral("The launcher couldn't be saved because the file name is invalid."));
    if (!QDir().mkpath(m_places.applications))
        return failed(QStringLiteral("The folder “%1” couldn't be made.").arg(m_places.applications));
    const QString path = m_places.applications + u'/' + *file;
    // The id's file name is ours only while it holds this card's launcher: another entry there
    // (someone's own, or another card's copied) is not written over.
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
        // A dangling link doesn't "exist" to QFileInfo, hence the extra link test above; opening
        // it fails, and it is treated as in the way like any other entry that can't be read.
        QFile held(path);
        const Result<DesktopEntry> entry = held.open(QIODevice::ReadOnly)
                                               ? DesktopEntry::parse(held.read(DesktopEntry::maxBytes + 1))
                                               : Result<DesktopEntry>(failed(held.errorString()));
        if (!entry || CardLaunchers::app(*entry) != app.id())
            return failed(QStringLiteral("The file “%1” is in the way: it isn't this card's launcher.").arg(*file));
    }
    // The id's listed launcher may carry another file name; it moves to the id's own, replacing
    // any later copy there, so the menu keeps one launcher per card.
    if (const std::optional<QString> existing = launcherPath(app.id()); existing && *existing != path)
        if (::rename(QFile::encodeName(*existing).constData(), QFile::encodeName(path).constData()) != 0)
            return failed(QStringLiteral("The launcher “%1” couldn't be moved: %2.")
                              .arg(QFileInfo(*existing).fileName(), QString::fromLocal8Bit(std::strerror(errno))));
    QString icon = programIcon;
    const QImage picture = renderIcon(app);
    QByteArray png;
    if (!picture.isNull()) {
        // When drawing or encoding fails `png` stays empty, which the next test takes as having no
        // icon.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
    }
    // The icon is written before the launcher, so the launcher never names a picture that isn't
    // there yet. If any step fails, `icon` keeps the program's own and the launcher is still
    // written.
    if (!png.isEmpty() && QDir().mkpath(m_places.icons) && writeWhole(iconPath(app.id()), png))
        icon = iconPath(app.id());
    else
        QFile::remove(iconPath(app.id())); // a failed removal leaves an icon nobody names
    const std::optional<QByteArray> text = CardLaunchers::entry({.app = app.id(),
                                                                 .name = name,
                                                                 .look = cardLook(library, app),
                                                                 .program = m_places.program,
                                                                 .icon = icon,
                                                                 .actions = actions(library, app)});
    if (!text)
        return failed(QStringLiteral("The launcher couldn't be saved because the file name is invalid."));
    // Written last and as a whole: on failure, a launcher already at this path keeps its previous
    // text.
    if (Result<void> written = writeWhole(path, *text); !written)
        return failed(written.error());
    return path;
}

void CardDesktopApps::refresh(Library& library)
{
    if (!outsideSandboxMode() || library.grants().waitsForKeyring())
        return;
    QMap<QString, QString> cards;
    for (const std::shared_ptr<RunningApp>& app : library.apps())
        if (app->store()) {
            // Must come before the comparison below: an app object that was replaced without a
            // visible change still needs its signals connected.
            watch(library, *app);
            cards.insert(app->id(), fingerprint(library, *app));
        }
    if (cards == m_lastCards)
        return;
    // Remembered before the update is queued, so further calls in the same turn with the same
    // cards return above and queue nothing more.
    m_lastCards = std::move(cards);
    // With this as the context the call is dropped if this object goes first; the guarded pointer
    // covers the library.
    QTimer::singleShot(0, this, [this, held = QPointer<Library>(&library)] {
        if (held)
            update(*held);
    });
}

void CardDesktopApps::update(Library& library)
{
    if (!outsideSandboxMode())
        return;
    const QMap<QString, Installed> launchers = installed();
    QMap<QString, CardLaunchers::Named> bundles;
    QMap<QString, CardLaunchers::Named> cards;
    // Only ids that have a launcher are walked, so an app the person never added gets none here. A
    // launcher whose app is gone enters `bundles` but not `cards`.
    for (auto it = launchers.begin(); it != launchers.end(); ++it) {
        bundles.insert(it.key(), {it->name, it->look});
        if (const RunningApp* app = library.app(it.key()); app && app->store())
            cards.insert(it.key(), {appName(*app), cardLook(library, *app)});
    }
    // Launchers are named by id, so no other file of the folder can take a launcher's place.
    const QMap<QString, QString> plan = CardLaunchers::plan(bundles, cards, {});
    for (auto it = plan.begin(); it != plan.end(); ++it) {
        const RunningApp* app = library.app(it.key());
        if (!app)
            continue;
        // A failure is logged and the loop goes on, so one blocked launcher doesn't hold up the
        // others.
        if (Result<QString> written = write(library, *app, it.value()); !written)
            qCWarning(lcLibrary, "Merrowby: couldn't update the desktop app for %s: %s", qPrintable(it.key()),
                      qPrintable(written.error()));
    }
    refreshIDs();
}

void CardDesktopApps::add(const Library& library, const RunningApp& app)
{
    if (!outsideSandboxMode() || !app.store() || app.store()->isScratch(app.id()))
        return;
    QSet<QString> taken;
    const QMap<QString, Installed> launchers = installed();
    // The card's own launcher is left out: otherwise adding a card again would find its own name
    // already taken.
    for (auto it = launchers.begin(); it != launchers.end(); ++it)
        if (it.key() != app.id())
            taken.insert(it->name);
    const QString name = CardLaunchers::displayName(appName(app), app.id(), taken);
    const Result<QString> written = write(library, app, name);
    if (!written) {
        if (m_alert)
            m_alert(QStringLiteral("Couldn't add ") + appName(app) + QStringLiteral(" to Applications"),
                    written.error());
        else
            qCWarning(lcLibrary, "Merrowby: couldn't add %s: %s", qPrintable(app.id()), qPrintable(written.error()));
        return;
    }
    // Before the reveal, so `ids()` already holds the new launcher when the file manager is
    // called.
    refreshIDs();
    if (m_reveal)
        m_reveal(*written);
}

void CardDesktopApps::reveal(const QString& id)
{
    if (const std::optional<QString> path = launcherPath(id); path && m_reveal)
        m_reveal(*path);
}

void CardDesktopApps::moveToTrash(const QString& id, bool alert)
{
    if (!outsideSandboxMode())
        return;
    const QMap<QString, Installed> launchers = installed();
    if (const auto found = launchers.constFind(id); found != launchers.constEnd()) {
        // The launcher goes first and the icon only after it succeeds, so a launcher that couldn't
        // be trashed keeps its picture.
        if (const QString reason = trashFile(found->path); !reason.isEmpty()) {
            qCWarning(lcLibrary, "Merrowby: couldn't move %s to the Trash: %s", qPrintable(found->path),
                      qPrintable(reason));
            if (alert && m_alert)
                m_alert(QStringLiteral("Couldn't move ") + found->name + QStringLiteral(" to the Trash"), reason);
        } else if (QFileInfo::exists(iconPath(id))) {
            // The icon goes with it, so a launcher put back from the trash still has its own.
            (void)trashFile(iconPath(id));
        }
    }
    // Forgetting the fingerprint makes the next `refresh` see a difference if the app is still in
    // the library, so the launchers are looked at again. This and the reread below happen even
    // when the trash failed or no launcher was found.
    m_lastCards.remove(id);
    refreshIDs();
}

void CardDesktopApps::remove(const QString& id)
{
    // The set is tried first to spare a read of the folder; the folder is asked for a launcher
    // that appeared since the set was filled. An id that is stale in the set gets cleared by the
    // reread in `moveToTrash`.
    if (m_ids.contains(id) || launcherPath(id))
        moveToTrash(id, false);
}

// The id is taken by value because the coroutine uses it after waiting for the answer, when a
// caller's reference might be gone.
QCoro::Task<void> CardDesktopApps::askToTrash(QString id)
{
    const QMap<QString, Installed> launchers = installed();
    const auto found = launchers.constFind(id);
    if (found == launchers.constEnd() || !m_ask)
        co_return;
    const bool trash =
        co_await m_ask(found->name + QStringLiteral(" isn't in Merrowby any more"),
                       QStringLiteral("Its card was removed. Move this app to the Trash? Settings › Apps "
                                      "› Archived can bring the card back; add it to Applications "
                                      "again after that."),
                       QStringLiteral("Move to Trash"), QStringLiteral("Keep"));
    // `moveToTrash` lists the folder again, so a launcher moved or deleted while the question was
    // open is handled as it is now. The person asked for this move, so a failure is shown, unlike
    // in `remove`.
    if (trash)
        moveToTrash(id, true);
}

// Without a question to ask, the answer is no and the app stays off. This only gives the answer;
// turning the app on is left to the caller.
QCoro::Task<bool> CardDesktopApps::confirmTurnOn(QString name)
{
    if (!m_ask)
        co_return false;
    co_return co_await m_ask(name + QStringLiteral(" is turned off"), QStringLiteral("Turn it on and open it?"),
                             QStringLiteral("Turn On and Open"), QStringLiteral("Cancel"));
}

} // namespace merrowby
