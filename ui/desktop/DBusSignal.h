#pragma once

// One D-Bus signal listened to for the life of the process. The handler gets the whole message
// and reads its arguments itself, so a service that sends arguments of other types than
// expected is still heard (and can't crash the reader). A well-known service name follows its
// owner: a service that starts later, or restarts, is heard without listening again.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace merrowby {

class DBusSignal : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QDBusMessage&)>;

    // Listens on `bus` to the signal `name` of `interface`, sent by `service` (any sender when
    // empty) from `path` (any object when empty). Null when the bus can't be reached.
    static std::unique_ptr<DBusSignal> listen(QDBusConnection bus, const QString& service, const QString& path,
                                              const QString& interface, const QString& name, Handler handler);

    // The interface a PropertiesChanged message is about, and the names of the properties it
    // says changed (its changed map and its invalidated list); empty when the message isn't one
    // of the shapes the standard (or NetworkManager's older signal) gives it.
    static QString changedInterface(const QDBusMessage& message);
    static QStringList changedProperties(const QDBusMessage& message);

private Q_SLOTS:
    void received(const QDBusMessage& message);

private:
    explicit DBusSignal(Handler handler) : m_handler(std::move(handler)) {}
    Handler m_handler;
};

} // namespace merrowby
