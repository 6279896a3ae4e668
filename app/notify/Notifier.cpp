#include "app/notify/Notifier.h"

#include "app/notify/Logging.h"
#include "core/async/ActionErrors.h"
#include "core/json/JSONValue.h"
#include "core/shell/DevPaths.h"

#include <QCoroDBusPendingCall>
#include <QDBusError>
#include <QDBusMessage>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>

namespace merrowby {

namespace {

const QString busName = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

// The server reads a few tags in texts when it lists "body-markup"; app texts are plain.
QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

bool serverAbsent(const QDBusMessage& answer)
{
    const QString name = answer.errorName();
    return name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
           || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")
           || name == QLatin1String("org.freedesktop.DBus.Error.Disconnected")
           || name == QLatin1String("org.freedesktop.DBus.Error.NoServer");
}

class AppNotifications : public NotificationService {
public:
    AppNotifications(QPointer<Notifier> notifier, QString app, bool sparing)
        : m_notifier(std::move(notifier)),
          m_app(std::move(app)),
          m_sparing(sparing)
    {}

    QCoro::Task<void> notify(QString title, QString body) override
    {
        if (m_notifier)
            co_await m_notifier->schedule(m_app, std::nullopt, std::move(title), std::move(body), std::nullopt);
    }
    QCoro::Task<void> schedule(std::optional<QString> id, QString title, QString body, QDateTime at) override
    {
        const std::optional<double> when =
            at.isValid() ? std::optional<double>(double(at.toMSecsSinceEpoch()) / 1000.0) : std::nullopt;
        if (m_notifier)
            co_await m_notifier->schedule(m_app, std::move(id), std::move(title), std::move(body), when);
    }
    QCoro::Task<void> cancel(QString id) override
    {
        if (m_notifier)
            co_await m_notifier->cancel(m_app, std::move(id), m_sparing);
    }

private:
    QPointer<Notifier> m_notifier;
    QString m_app;
    bool m_sparing;
};

} // namespace

Notifier::Notifier(QDBusConnection bus, std::optional<QString> pendingFile, std::optional<EventLog> log)
    : m_bus(std::move(bus)),
      m_pendingFile(std::move(pendingFile)),
      m_log(std::move(log))
{
    now = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
}

Notifier::~Notifier() = default;

QString Notifier::identifier(const QString& app, const std::optional<QString>& key)
{
    if (key)
        return QStringLiteral("merrowby.at/") + app + u'/' + *key;
    return app + u'-' + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString Notifier::appIcon(const QStringList& dataFolders, const QString& iconFile)
{
    for (const QString& folder : dataFolders) {
        const QDir theme(folder + QStringLiteral("/icons/hicolor"));
        for (const QString& size : theme.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const char* file : {"apps/merrowby.svg", "apps/merrowby.png"})
                if (QFileInfo(theme.filePath(size + u'/' + QLatin1String(file))).isFile())
                    return QStringLiteral("merrowby");
    }
    return QFileInfo(iconFile).isFile() ? QUrl::fromLocalFile(iconFile).toString() : QString();
}

std::shared_ptr<NotificationService> Notifier::service(QString app, bool sparing)
{
    return std::make_shared<AppNotifications>(QPointer<Notifier>(this), std::move(app), sparing);
}

QStringList Notifier::pending() const
{
    QStringList ids = m_pending.keys();
    ids.sort();
    return ids;
}

QCoro::Task<void> Notifier::schedule(QString app, std::optional<QString> key, QString title, QString body,
                                     std::optional<double> at)
{
    const QString id = identifier(app, key);
    if (at && *at - now() >= shortestDelay) {
        // A later notice with the same key moves the pending one.
        arm(id, Pending{app, title, body, *at, nullptr});
        save();
        co_return;
    }
    if (m_pending.remove(id) > 0)
        save();
    co_await show(id, app, title, body);
}

void Notifier::arm(const QString& id, Pending pending)
{
    const double delay = std::max(0.0, pending.at - now());
    QPointer<Notifier> self(this);
    pending.timer = std::make_shared<BootClock::Timer>(delay, [self, id] {
        if (!self)
            return;
        const auto it = self->m_pending.constFind(id);
        if (it == self->m_pending.cend())
            return;
        const Pending due = *it;
        self->m_pending.remove(id);
        self->save();
        [](QPointer<Notifier> notifier, QString id, Pending due) -> QCoro::Task<void> {
            try {
                if (notifier)
                    co_await notifier->show(id, due.app, due.title, due.body);
            } catch (const std::exception& e) {
                qCWarning(lcNotify) << "a scheduled notice of" << due.app << "couldn't be shown:" << e.what();
            }
        }(self, id, due);
    });
    m_pending.insert(id, std::move(pending));
}

QCoro::Task<bool> Notifier::readsMarkup()
{
    if (m_markup)
        co_return *m_markup;
    QDBusMessage call = QDBusMessage::createMethodCall(busName, path, interface, QStringLiteral("GetCapabilities"));
    const QDBusMessage answer = co_await m_bus.asyncCall(call, callTimeoutMs);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        co_return true; // unknown: escape, which is harmless for a plain-text server
    m_markup = answer.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
    co_return *m_markup;
}

QCoro::Task<void> Notifier::show(QString id, QString app, QString title, QString body)
{
    QPointer<Notifier> self(this);
    const bool markup = co_await readsMarkup();
    if (!self)
        co_return;
    const uint replaces = m_delivered.value(id).serverID;
    QVariantMap hints;
    hints.insert(QStringLiteral("x-merrowby-app"), app); // groups an app's notices where the server can
    // The program's desktop entry, where a server finds its name and icon.
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("merrowby"));
    static const QString icon =
        appIcon(QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation), DevPaths::iconFile());
    QDBusMessage call = QDBusMessage::createMethodCall(busName, path, interface, QStringLiteral("Notify"));
    // Only the body is read as markup; a summary is plain text on every server.
    call << QStringLiteral("Merrowby") << replaces << icon << title << (markup ? escaped(body) : body) << QStringList()
         << hints << int(-1);
    const QDBusMessage answer = co_await m_bus.asyncCall(call, callTimeoutMs);
    if (!self)
        co_return;
    if (answer.type() == QDBusMessage::ErrorMessage) {
        if (serverAbsent(answer)) {
            // Nowhere to show it: notifications are off here. The step still succeeds.
            m_markup.reset();
            if (m_log)
                m_log->append(QStringLiteral("notify.denied"), app, std::nullopt,
                              JSONValue{{"reason", answer.errorName()}}, std::nullopt, QDateTime::currentDateTime());
            co_return;
        }
        throw ActionFailure(answer.errorMessage().isEmpty() ? answer.errorName() : answer.errorMessage());
    }
    // Only a keyed notice can be moved or taken back later.
    if (id.startsWith(QLatin1String("merrowby.at/"))) {
        const uint serverID = answer.arguments().isEmpty() ? 0 : answer.arguments().constFirst().toUInt();
        m_delivered.insert(id, Delivered{serverID, now()});
    }
}

QCoro::Task<void> Notifier::cancel(QString app, QString key, bool sparing)
{
    const QString id = identifier(app, key);
    if (const auto it = m_pending.constFind(id); it != m_pending.cend()) {
        if (sparing && it->at - now() < dueSoon)
            co_return; // firing now: it survives a cancel made in the same moment
        m_pending.remove(id);
        save();
    }
    if (const auto it = m_delivered.constFind(id); it != m_delivered.cend()) {
        if (!sparing || now() - it->at > justDelivered)
            close(id);
    }
    co_return;
}

void Notifier::close(const QString& id)
{
    const Delivered delivered = m_delivered.take(id);
    if (delivered.serverID == 0)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(busName, path, interface, QStringLiteral("CloseNotification"));
    call << delivered.serverID;
    m_bus.asyncCall(call, callTimeoutMs);
}

void Notifier::save() const
{
    if (!m_pendingFile)
        return;
    JSONArray list;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
        list.push_back(
            JSONValue{{"id", it.key()}, {"app", it->app}, {"title", it->title}, {"body", it->body}, {"at", it->at}});
    QSaveFile file(*m_pendingFile);
    // Owner-only before a byte is written: titles and bodies may be private. Unbuffered, so a
    // write cut short by a full disk fails here instead of committing a torn list.
    const QByteArray bytes = JSONValue(std::move(list)).encoded();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || file.write(bytes) != bytes.size()
        || !file.commit()) {
        file.cancelWriting();
        qCWarning(lcNotify) << "the pending notices couldn't be saved to" << *m_pendingFile;
    }
    QFile::setPermissions(*m_pendingFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void Notifier::restore()
{
    if (!m_pendingFile)
        return;
    QFile file(*m_pendingFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const std::optional<JSONValue> saved = JSONValue::parse(file.readAll());
    if (!saved || !saved->arrayValue()) {
        qCWarning(lcNotify) << "the pending notices in" << *m_pendingFile << "couldn't be read";
        return;
    }
    for (const JSONValue& entry : *saved->arrayValue()) {
        const auto id = entry["id"].stringValue();
        const auto app = entry["app"].stringValue();
        const auto at = entry["at"].numberValue();
        if (!id || !app || !at || m_pending.contains(*id))
            continue;
        arm(*id, Pending{*app, entry["title"].plainText(), entry["body"].plainText(), *at, nullptr});
    }
}

} // namespace merrowby
