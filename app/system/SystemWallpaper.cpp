#include "app/system/SystemWallpaper.h"

#include "app/system/DesktopTools_p.h"
#include "app/system/LinuxSystem.h"
#include "app/system/SystemDisplays.h"
#include "core/async/ActionErrors.h"
#include "core/review/SHA256Digest.h"
#include "core/store/StoreFiles.h"
#include "core/text/Unicode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QUrl>
#include <sys/time.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace merrowby::SystemWallpaper {

namespace {

using namespace DesktopTools;

// The first `count` characters of a text.
QString leading(const QString& text, int count)
{
    const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(text);
    return qsizetype(bounds.size()) > count ? text.left(bounds[size_t(count)]) : text;
}

// Marks a stored picture as used now, so pruning counts from this use. Errors are ignored.
void touch(const QString& path)
{
    ::utimes(QFile::encodeName(path).constData(), nullptr);
}

bool inFolder(const QString& path, const QString& folder)
{
    return QDir::cleanPath(QFileInfo(path).absolutePath()) == QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

// Copies the picture into the folder under its content name; fails with the step's sentences,
// which name "this computer" and "the desktop" where they would name another system.
QString store(const QString& path, const QString& folder)
{
    const QFileInfo file(path);
    const QString name = leading(file.fileName(), 60);
    if (!file.exists() || file.size() < 1)
        throw ActionFailure(u'\'' + name + QStringLiteral("' is empty"));
    if (file.size() > maxBytes)
        throw ActionFailure(u'\'' + name + QStringLiteral("' is over 100 MB, too big for a desktop picture"));
    QImageReader reader(path);
    if (!reader.canRead())
        throw ActionFailure(u'\'' + name + QStringLiteral("' isn't a picture this computer can read"));
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        throw ActionFailure(u'\'' + name + QStringLiteral("' can't be read: ") + source.errorString());
    const QByteArray bytes = source.readAll();
    if (!QDir().mkpath(folder))
        throw ActionFailure(QStringLiteral("Couldn't make the folder ") + folder);
    const QString stored = folder + u'/' + storedName(bytes, file.suffix());
    if (QFileInfo::exists(stored)) {
        touch(stored);
        return stored;
    }
    QSaveFile copy(stored);
    if (!copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size() || !copy.commit())
        throw ActionFailure(QStringLiteral("Couldn't keep a copy of '") + name + QStringLiteral("': ")
                            + copy.errorString());
    return stored;
}

QCoro::Task<void> pruneStored(Desktop desktop)
{
    QSet<QString> inUse;
    for (const Screen& screen : desktop.screens()) {
        const Shown shown = co_await desktop.shown(screen);
        if (shown.path)
            inUse.insert(QFileInfo(*shown.path).fileName());
    }
    std::vector<std::pair<QString, QDateTime>> stored;
    for (const QFileInfo& file : QDir(desktop.folder).entryInfoList(QDir::Files))
        stored.emplace_back(file.fileName(), file.lastModified());
    for (const QString& name : prune(stored, inUse, QDateTime::currentDateTimeUtc()))
        QFile::remove(desktop.folder + u'/' + name);
}

QCoro::Task<SystemControls::Change> set(Desktop desktop, Wallpaper::Request request, QString stored, QString name)
{
    const std::vector<Screen> chosen = pick(request.screen, desktop.screens());
    struct Changed {
        Screen screen;
        Shown before;
    };
    // Every chosen screen's picture is read before any changes: where the desktop shows one
    // picture on all screens, a later screen would otherwise report the picture just set.
    std::vector<Shown> previous;
    for (const Screen& screen : chosen)
        previous.push_back(co_await desktop.shown(screen));
    std::vector<Changed> changed;
    JSONArray before, after, restore;
    for (size_t i = 0; i < chosen.size(); ++i) {
        const Screen& screen = chosen[i];
        const std::vector<Screen> now = desktop.screens();
        if (std::find(now.begin(), now.end(), screen) == now.end())
            continue;
        const Shown& shown = previous[i];
        // Named before the suspension: GCC 12 destroys a braced temporary in a co_await twice.
        const Shown target{stored, request.fit};
        const bool shownNow = co_await desktop.show(screen, target);
        if (!shownNow) {
            for (const Changed& each : changed)
                if (each.before.path)
                    co_await desktop.show(each.screen, each.before);
            throw ActionFailure(QStringLiteral("The desktop didn't change the picture on ") + screen.name);
        }
        changed.push_back({screen, shown});
        if (shown.path && inFolder(*shown.path, desktop.folder))
            touch(*shown.path);
        const std::optional<QString> previous =
            shown.path ? std::optional<QString>(QFileInfo(*shown.path).fileName()) : std::nullopt;
        before.push_back(entry(screen.name, previous, shown.fit));
        after.push_back(entry(screen.name, name, request.fit));
        // GNOME's dark picture is put back too: the new picture took its place as well.
        const bool darkChanged = shown.dark && QDir::cleanPath(*shown.dark) != QDir::cleanPath(stored);
        if (shown.path
            && (QDir::cleanPath(*shown.path) != QDir::cleanPath(stored) || shown.fit != request.fit || darkChanged)) {
            JSONObject undo{{"screen", double(screen.id)},
                            {"url", QUrl::fromLocalFile(*shown.path).toString(QUrl::FullyEncoded)},
                            {"fit", shown.fit}};
            if (shown.dark)
                undo.insert(QStringLiteral("dark"),
                            shown.dark->isEmpty() ? QString()
                                                  : QUrl::fromLocalFile(*shown.dark).toString(QUrl::FullyEncoded));
            restore.push_back(JSONValue(std::move(undo)));
        }
    }
    co_return SystemControls::Change(
        QStringLiteral("wallpaper.set"), JSONValue(std::move(before)), JSONValue(std::move(after)), std::nullopt,
        restore.empty() ? std::nullopt : std::optional<JSONValue>(JSONValue(std::move(restore))));
}

QCoro::Task<SystemControls::Change> restoreAll(Desktop desktop, JSONArray entries)
{
    JSONArray put;
    QStringList failed;
    for (const JSONValue& each : entries) {
        const JSONValue* screenMember = each.member(QStringLiteral("screen"));
        const JSONValue* urlMember = each.member(QStringLiteral("url"));
        const std::optional<double> number = screenMember ? screenMember->numberValue() : std::nullopt;
        const std::optional<QString> text = urlMember ? urlMember->stringValue() : std::nullopt;
        if (!number || !text || !std::isfinite(*number) || std::trunc(*number) < 0
            || std::trunc(*number) > 4294967295.0)
            continue;
        const QUrl url(*text);
        if (!url.isValid() || url.scheme() != u"file")
            continue;
        const std::uint32_t id = std::uint32_t(std::trunc(*number));
        const std::vector<Screen> screens = desktop.screens();
        const auto screen = std::find_if(screens.begin(), screens.end(), [id](const Screen& s) { return s.id == id; });
        if (screen == screens.end())
            continue;
        const JSONValue* fitMember = each.member(QStringLiteral("fit"));
        const QString fit = fitMember && fitMember->stringValue() ? *fitMember->stringValue() : QStringLiteral("fill");
        Shown target{url.toLocalFile(), fit};
        // GNOME's dark picture as it was: a file's URL, or empty for none; without it (or with
        // another kind of address) the picture shows in both schemes.
        const JSONValue* darkMember = each.member(QStringLiteral("dark"));
        const QString darkText = darkMember && darkMember->stringValue() ? *darkMember->stringValue() : QString();
        const QUrl darkURL(darkText);
        if (darkMember && darkMember->stringValue() && darkText.isEmpty())
            target.dark = QString();
        else if (darkURL.isValid() && darkURL.isLocalFile() && !darkURL.toLocalFile().isEmpty())
            target.dark = darkURL.toLocalFile();
        const bool putBack = co_await desktop.show(*screen, target);
        if (putBack)
            put.push_back(entry(screen->name, url.fileName(), fit));
        else
            failed << screen->name;
    }
    if (!failed.isEmpty())
        throw ActionFailure(QStringLiteral("The desktop didn't put the old picture back on ")
                            + failed.join(QStringLiteral(", ")));
    if (put.empty())
        throw ActionFailure(QStringLiteral("The screen that was changed isn't connected any more"));
    co_return SystemControls::Change(QStringLiteral("wallpaper.set"), JSONValue(), JSONValue(std::move(put)));
}

// The picture options of the GNOME family (GNOME, Cinnamon, MATE) for each fit word, and back.
const QList<std::pair<QString, QString>>& gnomeOptions()
{
    static const QList<std::pair<QString, QString>> value{{QStringLiteral("fill"), QStringLiteral("zoom")},
                                                          {QStringLiteral("fit"), QStringLiteral("scaled")},
                                                          {QStringLiteral("stretch"), QStringLiteral("stretched")},
                                                          {QStringLiteral("center"), QStringLiteral("centered")}};
    return value;
}

// The fit word of a desktop's own option ("fill" for one no fit word gives), and back.
QString fitOf(const QList<std::pair<QString, QString>>& options, const QString& option)
{
    for (const auto& [fit, each] : options)
        if (each == option)
            return fit;
    return QStringLiteral("fill");
}

QString optionOf(const QList<std::pair<QString, QString>>& options, const QString& fit)
{
    for (const auto& [word, option] : options)
        if (word == fit)
            return option;
    return options.constFirst().second;
}

// The picture at a file URI; none for an empty or other URI.
std::optional<QString> pictureAt(const QString& uri)
{
    const QUrl url(uri);
    if (url.isValid() && url.isLocalFile() && !url.toLocalFile().isEmpty())
        return url.toLocalFile();
    return std::nullopt;
}

// Where a desktop of the GNOME family keeps its one picture for every screen.
struct Background {
    QString schema;
    QString pictureKey;  // the picture, as a file URI
    bool asPath = false; // or as a path
    QString darkKey{};   // GNOME's picture of its dark scheme, a file URI; empty: the desktop has none
};

Background backgroundOf(Kind kind)
{
    if (kind == Kind::Cinnamon)
        return {QStringLiteral("org.cinnamon.desktop.background"), QStringLiteral("picture-uri")};
    if (kind == Kind::Mate)
        return {QStringLiteral("org.mate.background"), QStringLiteral("picture-filename"), true};
    return {QStringLiteral("org.gnome.desktop.background"), QStringLiteral("picture-uri"), false,
            QStringLiteral("picture-uri-dark")};
}

const QString pictureOptions = QStringLiteral("picture-options");

// A key's value as gsettings prints it; none when it can't be read (no such schema or key).
QCoro::Task<std::optional<QString>> settingsValue(QString schema, QString key)
{
    const QStringList arguments{QStringLiteral("get"), schema, key};
    co_return co_await runTool(gsettings, arguments);
}

QString fileURI(const QString& path)
{
    return path.isEmpty() ? QString() : QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

QCoro::Task<Shown> settingsShown(Background background)
{
    const std::optional<QString> picture = co_await settingsValue(background.schema, background.pictureKey);
    const std::optional<QString> options = co_await settingsValue(background.schema, pictureOptions);
    Shown shown{std::nullopt, fitOf(gnomeOptions(), options ? unquoted(*options) : QString())};
    const QString text = picture ? unquoted(*picture) : QString();
    if (background.asPath)
        shown.path = QFileInfo(text).isAbsolute() ? std::optional<QString>(text) : std::nullopt;
    else
        shown.path = pictureAt(text);
    if (!background.darkKey.isEmpty()) {
        // A GNOME older than the dark scheme's picture has no key for it.
        const std::optional<QString> dark = co_await settingsValue(background.schema, background.darkKey);
        if (dark)
            shown.dark = pictureAt(unquoted(*dark)).value_or(QString());
    }
    co_return shown;
}

// Sets the picture key by key. A key the desktop refuses, after others were set, puts those
// back as they were (as gsettings printed them) before the refusal is told.
QCoro::Task<bool> settingsShow(Background background, Shown target)
{
    const QString path = target.path.value_or(QString());
    QList<std::pair<QString, QString>> values{{background.pictureKey, background.asPath ? path : fileURI(path)}};
    if (!background.darkKey.isEmpty())
        values.append({background.darkKey, fileURI(target.dark.value_or(path))});
    values.append({pictureOptions, optionOf(gnomeOptions(), target.fit)});
    QList<std::pair<QString, QString>> written; // each key set, with what it held
    bool refused = false;
    for (const auto& [key, value] : values) {
        const std::optional<QString> before = co_await settingsValue(background.schema, key);
        if (!before && key == background.darkKey)
            continue; // a GNOME without the dark scheme's picture
        // A key that can't be read couldn't be put back: it counts as refused.
        if (!before) {
            refused = true;
            break;
        }
        const QStringList arguments{QStringLiteral("set"), background.schema, key, quoted(value)};
        const std::optional<QString> done = co_await runTool(gsettings, arguments);
        if (!done) {
            refused = true;
            break;
        }
        written.append({key, *before});
    }
    if (!refused)
        co_return true;
    for (auto it = written.crbegin(); it != written.crend(); ++it) {
        const QStringList arguments{QStringLiteral("set"), background.schema, it->first, it->second};
        co_await runTool(gsettings, arguments);
    }
    co_return false;
}

// XFCE keeps a picture for each monitor and workspace in xfconf's channel xfce4-desktop; its
// image-style numbers for each fit word.
const QString xfceChannel = QStringLiteral("xfce4-desktop");

const QList<std::pair<QString, QString>>& xfceStyles()
{
    static const QList<std::pair<QString, QString>> value{{QStringLiteral("fill"), QStringLiteral("5")},
                                                          {QStringLiteral("fit"), QStringLiteral("4")},
                                                          {QStringLiteral("stretch"), QStringLiteral("3")},
                                                          {QStringLiteral("center"), QStringLiteral("1")}};
    return value;
}

// The last-image properties of every monitor and workspace the desktop has drawn.
QCoro::Task<QStringList> xfceDrawn()
{
    static const QRegularExpression image(
        QStringLiteral("^/backdrop/screen\\d+/monitor[^/]+/workspace\\d+/last-image$"));
    const QStringList arguments{QStringLiteral("-c"), xfceChannel, QStringLiteral("-l")};
    const std::optional<QString> listed = co_await runTool(xfconfQuery, arguments);
    QStringList images;
    for (const QString& line : (listed ? *listed : QString()).split(u'\n', Qt::SkipEmptyParts))
        if (image.match(line.trimmed()).hasMatch())
            images << line.trimmed();
    images.sort();
    co_return images;
}

// Those, or the first monitor's first workspace where the desktop has drawn none yet.
QCoro::Task<QStringList> xfceImages()
{
    QStringList images = co_await xfceDrawn();
    if (images.isEmpty())
        images << QStringLiteral("/backdrop/screen0/monitor0/workspace0/last-image");
    co_return images;
}

QString styleProperty(QString image)
{
    return image.replace(QStringLiteral("/last-image"), QStringLiteral("/image-style"));
}

// A property's value; none when it isn't set (or xfconfd can't be reached).
QCoro::Task<std::optional<QString>> xfceValue(QString property)
{
    const QStringList arguments{QStringLiteral("-c"), xfceChannel, QStringLiteral("-p"), property};
    co_return co_await runTool(xfconfQuery, arguments);
}

QCoro::Task<Shown> xfceShown()
{
    const QStringList images = co_await xfceImages();
    const std::optional<QString> picture = co_await xfceValue(images.constFirst());
    const QString styleName = styleProperty(images.constFirst());
    const std::optional<QString> style = co_await xfceValue(styleName);
    Shown shown{std::nullopt, fitOf(xfceStyles(), style.value_or(QString()))};
    if (picture && QFileInfo(*picture).isAbsolute())
        shown.path = *picture;
    co_return shown;
}

// Sets a property and reads it back: xfconfd leaves a property the administrator locked as it was
// and still answers that it set it.
QCoro::Task<bool> xfceSet(QString property, QString type, QString value)
{
    const QStringList arguments{QStringLiteral("-c"), xfceChannel, QStringLiteral("-p"), property, QStringLiteral("-n"),
                                QStringLiteral("-t"), type,        QStringLiteral("-s"), value};
    const std::optional<QString> set = co_await runTool(xfconfQuery, arguments);
    if (!set)
        co_return false;
    const std::optional<QString> now = co_await xfceValue(property);
    co_return now == value;
}

// Sets every monitor's and workspace's picture and style. A property the desktop refuses, after
// others were set, puts those back as they were (unset again where they were unset) before the
// refusal is told.
QCoro::Task<bool> xfceShow(QString path, QString fit)
{
    struct Property {
        QString name;
        QString type;
        std::optional<QString> before; // none: it wasn't set
    };
    const QStringList images = co_await xfceImages();
    std::vector<Property> touched;
    bool refused = false;
    for (const QString& image : images) {
        const std::pair<Property, QString> settings[] = {
            {{image, QStringLiteral("string"), std::nullopt}, path},
            {{styleProperty(image), QStringLiteral("int"), std::nullopt}, optionOf(xfceStyles(), fit)}};
        for (const auto& [property, value] : settings) {
            Property kept = property;
            kept.before = co_await xfceValue(property.name);
            touched.push_back(kept);
            const bool set = co_await xfceSet(property.name, property.type, value);
            if (!set) {
                refused = true;
                break;
            }
        }
        if (refused)
            break;
    }
    if (!refused)
        co_return true;
    for (auto it = touched.crbegin(); it != touched.crend(); ++it) {
        QStringList arguments{QStringLiteral("-c"), xfceChannel, QStringLiteral("-p"), it->name};
        if (it->before)
            arguments << QStringLiteral("-n") << QStringLiteral("-t") << it->type << QStringLiteral("-s")
                      << *it->before;
        else
            arguments << QStringLiteral("-r");
        co_await runTool(xfconfQuery, arguments);
    }
    co_return false;
}

// KDE Plasma sets and reads its desktops' pictures through the shell's own script; its
// FillMode numbers for each fit word.
const QList<std::pair<QString, QString>>& plasmaModes()
{
    static const QList<std::pair<QString, QString>> value{{QStringLiteral("fill"), QStringLiteral("2")},
                                                          {QStringLiteral("fit"), QStringLiteral("1")},
                                                          {QStringLiteral("stretch"), QStringLiteral("0")},
                                                          {QStringLiteral("center"), QStringLiteral("6")}};
    return value;
}

const QString plasmaGroup = QStringLiteral("d.currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];");

QCoro::Task<Shown> plasmaShown(QDBusConnection bus)
{
    const QString script = QStringLiteral("var d = desktops()[0]; ") + plasmaGroup
                           + QStringLiteral(" print(d.readConfig('Image') + '\\n' + d.readConfig('FillMode'));");
    const std::optional<QString> printed = co_await plasmaScript(bus, script);
    const QStringList lines = printed.value_or(QString()).split(u'\n');
    Shown shown{std::nullopt, fitOf(plasmaModes(), lines.value(1).trimmed())};
    const QString image = lines.value(0).trimmed();
    shown.path = image.startsWith(u'/') ? std::optional<QString>(image) : pictureAt(image);
    co_return shown;
}

QCoro::Task<bool> plasmaShow(QDBusConnection bus, QString path, QString fit)
{
    const QString script =
        QStringLiteral("var all = desktops(); for (var i = 0; i < all.length; i++) { var d = all[i]; "
                       "d.wallpaperPlugin = 'org.kde.image'; ")
        + plasmaGroup + QStringLiteral(" d.writeConfig('Image', ")
        + scriptString(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded))
        + QStringLiteral("); d.writeConfig('FillMode', ") + optionOf(plasmaModes(), fit) + QStringLiteral("); }");
    const std::optional<QString> done = co_await plasmaScript(bus, script);
    co_return done.has_value();
}

// A window manager that draws no desktop shows the X root window's background: the picture is
// drawn into a pixmap the server keeps after this connection closes, named in _XROOTPMAP_ID and
// ESETROOT_PMAP_ID as other programs that set the root's picture do, so compositors and
// terminals find it, and the pixmap of the program that set it before is freed.
bool drawRoot(const QString& path, const QString& fit)
{
    QImage picture(path);
    if (picture.isNull())
        return false;
    int number = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &number);
    const auto close = qScopeGuard([connection] { xcb_disconnect(connection); });
    if (xcb_connection_has_error(connection))
        return false;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < number && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    const xcb_screen_t* screen = screens.data;
    // Pixels go as 32-bit words: the depths the 24-bit and 32-bit visuals have.
    if (!screen || (screen->root_depth != 24 && screen->root_depth != 32))
        return false;
    const int width = screen->width_in_pixels;
    const int height = screen->height_in_pixels;

    QImage canvas(width, height, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QSize size = picture.size();
        if (fit == u"stretch")
            size = canvas.size();
        else if (fit == u"fit")
            size.scale(canvas.size(), Qt::KeepAspectRatio);
        else if (fit != u"center")
            size.scale(canvas.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRect(QPoint((width - size.width()) / 2, (height - size.height()) / 2), size), picture);
    }

    const xcb_pixmap_t pixmap = xcb_generate_id(connection);
    xcb_create_pixmap(connection, screen->root_depth, pixmap, screen->root, std::uint16_t(width),
                      std::uint16_t(height));
    const xcb_gcontext_t gc = xcb_generate_id(connection);
    xcb_create_gc(connection, gc, pixmap, 0, nullptr);
    // In strips that fit the server's largest request.
    const std::uint32_t largest = xcb_get_maximum_request_length(connection) * 4;
    const int rows = std::max(1, int((largest - 64) / std::uint32_t(canvas.bytesPerLine())));
    for (int y = 0; y < height; y += rows) {
        const int strip = std::min(rows, height - y);
        xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, std::uint16_t(width), std::uint16_t(strip), 0,
                      std::int16_t(y), 0, screen->root_depth, std::uint32_t(strip * canvas.bytesPerLine()),
                      canvas.constScanLine(y));
    }
    xcb_free_gc(connection, gc);

    const auto atom = [connection](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, std::uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    };
    const xcb_atom_t rootPixmap = atom("_XROOTPMAP_ID");
    const xcb_atom_t setRootPixmap = atom("ESETROOT_PMAP_ID");
    if (rootPixmap == XCB_ATOM_NONE || setRootPixmap == XCB_ATOM_NONE)
        return false;
    // The pixmap a program left for the root before: freed with the rest that program kept.
    const auto pixmapIn = [&](xcb_atom_t property) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, screen->root, property, XCB_ATOM_PIXMAP, 0, 1), nullptr);
        xcb_pixmap_t found = XCB_NONE;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
            found = *static_cast<const xcb_pixmap_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return found;
    };
    const xcb_pixmap_t before = pixmapIn(setRootPixmap);
    if (before != XCB_NONE && before == pixmapIn(rootPixmap))
        xcb_kill_client(connection, before);
    for (const xcb_atom_t property : {rootPixmap, setRootPixmap})
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, screen->root, property, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    xcb_change_window_attributes(connection, screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_clear_area(connection, 0, screen->root, 0, 0, 0, 0);
    xcb_set_close_down_mode(connection, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
    // A round trip: every request above has reached the server, and none failed.
    xcb_generic_error_t* error = nullptr;
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), &error));
    const bool drawn = !error && !xcb_connection_has_error(connection);
    std::free(error);
    return drawn;
}

std::vector<Screen> liveScreens()
{
    const std::vector<SystemDisplays::DisplayInfo> found = SystemDisplays::readDisplays();
    const JSONValue named = SystemDisplays::displays(found);
    std::vector<Screen> screens;
    for (const JSONValue& each : *named.arrayValue())
        screens.push_back({std::uint32_t(each["id"].plainText().mid(8).toULong()), each["name"].plainText()});
    return screens;
}

} // namespace

const QStringList& imageTypes()
{
    static const QStringList value{"png", "jpg", "jpeg", "heic", "heif", "tif", "tiff", "gif", "webp", "bmp"};
    return value;
}

bool isPicture(const QString& path)
{
    return imageTypes().contains(QFileInfo(path).suffix().toLower());
}

std::vector<Screen> pick(const QString& word, const std::vector<Screen>& screens)
{
    if (screens.empty())
        throw ActionFailure(QStringLiteral("There's no screen to set a desktop picture on"));
    if (word.startsWith(QLatin1String("display:"))) {
        // Digits alone: toUInt would also take signs and spaces.
        const QString digits = word.mid(8);
        bool number = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](QChar each) {
            return each.isDigit() && each.unicode() < 128;
        });
        const std::uint32_t id = number ? digits.toUInt(&number) : 0;
        for (const Screen& screen : screens)
            if (number && screen.id == id)
                return {screen};
    }
    const QString lowered = Unicode::toLower(word);
    if (lowered == u"all")
        return screens;
    if (lowered == u"main")
        return {screens.front()};
    for (const Screen& screen : screens)
        if (QString::number(screen.id) == word)
            return {screen};
    std::vector<Screen> named;
    for (const Screen& screen : screens)
        if (Unicode::toLower(screen.name) == lowered)
            named.push_back(screen);
    if (named.size() == 1)
        return named;
    QStringList choices;
    for (const Screen& screen : screens) {
        const auto same = std::count_if(screens.begin(), screens.end(),
                                        [&](const Screen& other) { return other.name == screen.name; });
        choices << (same > 1 ? screen.name + QStringLiteral(" (id %1)").arg(screen.id) : screen.name);
    }
    choices << QStringLiteral("all") << QStringLiteral("main");
    throw SystemControls::notFound(QStringLiteral("screen"), word, choices);
}

QString storedName(QByteArrayView bytes, const QString& extension)
{
    return SHA256Digest::hexPairs(bytes).left(32) + u'.' + extension.toLower();
}

QStringList prune(const std::vector<std::pair<QString, QDateTime>>& stored, const QSet<QString>& inUse,
                  const QDateTime& now)
{
    const QDateTime oldest = now.addSecs(qint64(-keptDays * 86400));
    QStringList names;
    for (const auto& [name, used] : stored)
        if ((!used.isValid() || used < oldest) && !inUse.contains(name))
            names << name;
    names.sort();
    return names;
}

JSONValue entry(const QString& screen, const std::optional<QString>& picture, const QString& fit)
{
    return JSONValue{{"screen", screen}, {"picture", picture ? JSONValue(*picture) : JSONValue()}, {"fit", fit}};
}

QCoro::Task<SystemControls::Change> apply(Desktop desktop, JSONValue argument)
{
    // No declarations in conditions around a suspension: GCC 12 mis-builds them in coroutines.
    const JSONValue* restore = argument.member(QStringLiteral("restore"));
    if (restore && restore->arrayValue()) {
        const JSONArray entries = *restore->arrayValue();
        co_return co_await restoreAll(desktop, entries);
    }
    const Wallpaper::Request request = Wallpaper::request(argument);
    const QString name = QFileInfo(request.image).fileName();
    if (!isPicture(name))
        throw ActionFailure(u'\'' + leading(name, 60)
                            + QStringLiteral("' isn't a picture this computer can show on the desktop (")
                            + imageTypes().join(QStringLiteral(", ")) + u')');
    const QString stored = store(request.image, desktop.folder);
    SystemControls::Change change = co_await set(desktop, request, stored, name);
    co_await pruneStored(desktop);
    co_return change;
}

std::optional<Kind> kindOf(const QString& currentDesktop, bool x11)
{
    static const QStringList bare{"openbox",      "i3",    "fluxbox", "awesome", "bspwm",       "dwm",
                                  "herbstluftwm", "icewm", "jwm",     "fvwm",    "windowmaker", "twm"};
    const QStringList names = currentDesktop.split(u':', Qt::SkipEmptyParts);
    for (const QString& each : names) {
        const QString name = each.trimmed().toLower();
        if (name == u"gnome" || name == u"unity" || name == u"budgie")
            return Kind::Gnome;
        if (name == u"x-cinnamon" || name == u"cinnamon")
            return Kind::Cinnamon;
        if (name == u"mate")
            return Kind::Mate;
        if (name == u"xfce")
            return Kind::Xfce;
        if (name == u"kde")
            return Kind::Plasma;
    }
    // A desktop of its own draws over the root window: the root's picture would not be seen.
    for (const QString& each : names)
        if (!bare.contains(each.trimmed().toLower()))
            return std::nullopt;
    return x11 ? std::optional<Kind>(Kind::Root) : std::nullopt;
}

Desktop desktop(Kind kind, std::function<std::vector<Screen>()> screens, QString folder, QDBusConnection bus)
{
    Desktop made{std::move(screens), {}, {}, std::move(folder)};
    switch (kind) {
    case Kind::Gnome:
    case Kind::Cinnamon:
    case Kind::Mate: {
        const Background background = backgroundOf(kind);
        made.shown = [background](Screen) { return settingsShown(background); };
        made.show = [background](Screen, Shown target) { return settingsShow(background, std::move(target)); };
        break;
    }
    case Kind::Xfce:
        made.shown = [](Screen) { return xfceShown(); };
        made.show = [](Screen, Shown target) { return xfceShow(target.path.value_or(QString()), target.fit); };
        break;
    case Kind::Plasma:
        made.shown = [bus](Screen) { return plasmaShown(bus); };
        made.show = [bus](Screen, Shown target) {
            return plasmaShow(bus, target.path.value_or(QString()), target.fit);
        };
        break;
    case Kind::Root:
        // The root keeps pixels, not the picture's file: nothing to read back or put back.
        made.shown = [](Screen) -> QCoro::Task<Shown> { co_return Shown{}; };
        made.show = [](Screen, Shown target) -> QCoro::Task<bool> {
            co_return drawRoot(target.path.value_or(QString()), target.fit);
        };
        break;
    }
    return made;
}

std::optional<Kind> hintedKind()
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const bool x11 =
        !env.value(QStringLiteral("DISPLAY")).isEmpty() && env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    return kindOf(env.value(QStringLiteral("XDG_CURRENT_DESKTOP")), x11);
}

QCoro::Task<std::optional<Kind>> sessionKind(std::optional<Kind> hint, QStringList names,
                                             std::function<QCoro::Task<bool>()> xfceSettings)
{
    // The names each desktop's own programs hold on the session bus while they run: its panel,
    // and the program that draws its desktop where that is another.
    static const std::pair<Kind, const char*> programs[] = {
        {Kind::Xfce, "org.xfce.Panel"},   {Kind::Xfce, "org.xfce.xfdesktop"}, {Kind::Plasma, "org.kde.plasmashell"},
        {Kind::Cinnamon, "org.Cinnamon"}, {Kind::Mate, "org.mate.Panel"},     {Kind::Gnome, "org.gnome.Shell"}};
    const auto runs = [&names](Kind kind) {
        return std::any_of(std::begin(programs), std::end(programs), [&](const auto& program) {
            return program.first == kind && names.contains(QLatin1String(program.second));
        });
    };
    if (hint && runs(*hint))
        co_return hint;
    for (const auto& [kind, name] : programs)
        if (names.contains(QLatin1String(name)))
            co_return kind;
    if (names.contains(QStringLiteral("org.xfce.Xfconf")) && xfceSettings) {
        const bool found = co_await xfceSettings();
        if (found)
            co_return Kind::Xfce;
    }
    co_return hint;
}

QCoro::Task<std::optional<Desktop>> live(QDBusConnection bus)
{
    const QStringList names = co_await busNames(bus);
    const std::optional<Kind> kind = co_await sessionKind(hintedKind(), names, []() -> QCoro::Task<bool> {
        const QStringList drawn = co_await xfceDrawn();
        co_return !drawn.isEmpty();
    });
    if (!kind)
        co_return std::nullopt;
    co_return desktop(*kind, liveScreens, StoreFiles::defaultRoot() + QStringLiteral("/wallpapers"), bus);
}

void add(LinuxSystem& system)
{
    system.setOperation(QStringLiteral("wallpaper.set"), [](JSONValue value) -> QCoro::Task<SystemControls::Change> {
        const std::optional<Desktop> here = co_await live();
        if (!here)
            throw ActionFailure(unavailable);
        co_return co_await apply(*here, std::move(value));
    });
}

} // namespace merrowby::SystemWallpaper
