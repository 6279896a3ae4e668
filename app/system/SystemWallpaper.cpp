#include "app/system/SystemWallpaper.h"

#include "app/system/LinuxSystem.h"
#include "app/system/SystemDisplays.h"
#include "core/async/ActionErrors.h"
#include "core/process/ProcessRunner.h"
#include "core/review/SHA256Digest.h"
#include "core/store/StoreFiles.h"
#include "core/text/Unicode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include <sys/time.h>

namespace merrowby::SystemWallpaper {

namespace {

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
        const bool shownNow = co_await desktop.show(screen, stored, request.fit);
        if (!shownNow) {
            for (const Changed& each : changed)
                if (each.before.path)
                    co_await desktop.show(each.screen, *each.before.path, each.before.fit);
            throw ActionFailure(QStringLiteral("The desktop didn't change the picture on ") + screen.name);
        }
        changed.push_back({screen, shown});
        if (shown.path && inFolder(*shown.path, desktop.folder))
            touch(*shown.path);
        const std::optional<QString> previous =
            shown.path ? std::optional<QString>(QFileInfo(*shown.path).fileName()) : std::nullopt;
        before.push_back(entry(screen.name, previous, shown.fit));
        after.push_back(entry(screen.name, name, request.fit));
        if (shown.path && (QDir::cleanPath(*shown.path) != QDir::cleanPath(stored) || shown.fit != request.fit))
            restore.push_back(JSONValue{{"screen", double(screen.id)},
                                        {"url", QUrl::fromLocalFile(*shown.path).toString(QUrl::FullyEncoded)},
                                        {"fit", shown.fit}});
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
        const bool putBack = co_await desktop.show(*screen, url.toLocalFile(), fit);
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

// The environment a desktop tool is run with: what finds the session's settings and display.
QMap<QString, QString> toolEnvironment()
{
    const QProcessEnvironment ours = QProcessEnvironment::systemEnvironment();
    QMap<QString, QString> env{{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")}};
    for (const char* name : {"HOME", "DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR",
                             "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "GSETTINGS_BACKEND", "GSETTINGS_SCHEMA_DIR"})
        if (ours.contains(QLatin1String(name)))
            env.insert(QLatin1String(name), ours.value(QLatin1String(name)));
    return env;
}

constexpr double toolTimeout = 10; // seconds a settings or picture tool may take

QCoro::Task<std::optional<QString>> runTool(QString program, QStringList arguments)
{
    // The request is made before the suspension: GCC 12 destroys a braced temporary in a
    // co_await expression twice.
    ProcessRequest request;
    request.executable = program;
    request.args = arguments;
    request.env = toolEnvironment();
    request.timeout = toolTimeout;
    try {
        const ProcessOutput output = co_await ProcessRunner::launch(std::move(request));
        if (output.status != 0)
            co_return std::nullopt;
        co_return QString::fromUtf8(output.out).trimmed();
    } catch (const ProcessFailure&) {
        co_return std::nullopt;
    }
}

const QString gsettings = QStringLiteral("/usr/bin/gsettings");
const QString background = QStringLiteral("org.gnome.desktop.background");

// GNOME's picture options for each fit word, and back.
const QList<std::pair<QString, QString>>& gnomeOptions()
{
    static const QList<std::pair<QString, QString>> value{{QStringLiteral("fill"), QStringLiteral("zoom")},
                                                          {QStringLiteral("fit"), QStringLiteral("scaled")},
                                                          {QStringLiteral("stretch"), QStringLiteral("stretched")},
                                                          {QStringLiteral("center"), QStringLiteral("centered")}};
    return value;
}

// feh's option for each fit word.
const QList<std::pair<QString, QString>>& fehOptions()
{
    static const QList<std::pair<QString, QString>> value{{QStringLiteral("fill"), QStringLiteral("--bg-fill")},
                                                          {QStringLiteral("fit"), QStringLiteral("--bg-max")},
                                                          {QStringLiteral("stretch"), QStringLiteral("--bg-scale")},
                                                          {QStringLiteral("center"), QStringLiteral("--bg-center")}};
    return value;
}

// A settings value's text without the quotes gsettings prints around a string.
QString unquoted(const QString& text)
{
    if (text.size() >= 2 && text.startsWith(u'\'') && text.endsWith(u'\''))
        return text.mid(1, text.size() - 2).replace(QStringLiteral("\\'"), QStringLiteral("'"));
    return text;
}

// A string as gsettings reads one.
QString quoted(QString text)
{
    return u'\'' + text.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'")) + u'\'';
}

// The fit word of GNOME's picture options ("fill" for those no fit word gives), and back.
QString fitOfOption(const QString& option)
{
    for (const auto& [fit, each] : gnomeOptions())
        if (each == option)
            return fit;
    return QStringLiteral("fill");
}

QString optionOfFit(const QString& fit)
{
    for (const auto& [word, option] : gnomeOptions())
        if (word == fit)
            return option;
    return QStringLiteral("zoom");
}

// The picture at a settings URI; none for an empty or other URI.
std::optional<QString> pictureAt(const std::optional<QString>& uri)
{
    const QUrl url(uri ? unquoted(*uri) : QString());
    if (url.isValid() && url.isLocalFile() && !url.toLocalFile().isEmpty())
        return url.toLocalFile();
    return std::nullopt;
}

QCoro::Task<Shown> gnomeShown(Screen)
{
    const QStringList uriArguments{QStringLiteral("get"), background, QStringLiteral("picture-uri")};
    const std::optional<QString> uri = co_await runTool(gsettings, uriArguments);
    const QStringList optionArguments{QStringLiteral("get"), background, QStringLiteral("picture-options")};
    const std::optional<QString> options = co_await runTool(gsettings, optionArguments);
    co_return Shown{pictureAt(uri), fitOfOption(options ? unquoted(*options) : QString())};
}

QCoro::Task<bool> gnomeShow(Screen, QString path, QString fit)
{
    const QString uri = quoted(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    const QStringList keys{QStringLiteral("picture-uri"), QStringLiteral("picture-uri-dark")};
    for (const QString& key : keys) {
        const QStringList arguments{QStringLiteral("set"), background, key, uri};
        const std::optional<QString> done = co_await runTool(gsettings, arguments);
        if (!done)
            co_return false;
    }
    const QStringList arguments{QStringLiteral("set"), background, QStringLiteral("picture-options"),
                                quoted(optionOfFit(fit))};
    const std::optional<QString> done = co_await runTool(gsettings, arguments);
    co_return done.has_value();
}

// feh keeps the command that drew the root window in ~/.fehbg: the picture and its --bg- option.
Shown fehSaved()
{
    Shown shown;
    QFile saved(QDir::homePath() + QStringLiteral("/.fehbg"));
    if (!saved.open(QIODevice::ReadOnly))
        return shown;
    const QString text = QString::fromUtf8(saved.readAll());
    const qsizetype start = text.indexOf(u'\'');
    const qsizetype end = start < 0 ? -1 : text.indexOf(u'\'', start + 1);
    if (end > start)
        shown.path = text.mid(start + 1, end - start - 1);
    for (const auto& [fit, option] : fehOptions())
        if (text.contains(option))
            shown.fit = fit;
    return shown;
}

QCoro::Task<Shown> fehShown(Screen)
{
    co_return fehSaved();
}

QCoro::Task<bool> fehShow(Screen, QString path, QString fit)
{
    QString option = QStringLiteral("--bg-fill");
    for (const auto& [word, each] : fehOptions())
        if (word == fit)
            option = each;
    const QStringList arguments{option, path};
    const std::optional<QString> done = co_await runTool(QStringLiteral("/usr/bin/feh"), arguments);
    co_return done.has_value();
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

Desktop gnome(std::function<std::vector<Screen>()> screens, QString folder)
{
    return Desktop{std::move(screens), gnomeShown, gnomeShow, std::move(folder)};
}

Desktop live()
{
    const bool gnome = QProcessEnvironment::systemEnvironment()
                           .value(QStringLiteral("XDG_CURRENT_DESKTOP"))
                           .contains(QLatin1String("GNOME"), Qt::CaseInsensitive);
    Desktop desktop;
    desktop.screens = liveScreens;
    desktop.shown = gnome ? gnomeShown : fehShown;
    desktop.show = gnome ? gnomeShow : fehShow;
    desktop.folder = StoreFiles::defaultRoot() + QStringLiteral("/wallpapers");
    return desktop;
}

void add(LinuxSystem& system)
{
    system.setOperation(QStringLiteral("wallpaper.set"),
                        [](JSONValue value) { return apply(live(), std::move(value)); });
}

} // namespace merrowby::SystemWallpaper
