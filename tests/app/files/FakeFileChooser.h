#pragma once

// The desktop portal's file chooser as the tests' own D-Bus object, registered at
// /org/freedesktop/portal/desktop on a private bus.

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QFileDialog>
#include <QTimer>

namespace merrowby {

// The portal's file chooser: records each question and answers with `code` and `uris`, at once
// or a little later.
class FakeFileChooser : public QDBusVirtualObject {
public:
    uint code = 0;
    QStringList uris;
    bool late = false;
    QString method;
    QString title;
    QVariantMap options;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if ((message.member() != QLatin1String("OpenFile") && message.member() != QLatin1String("SaveFile"))
            || message.arguments().size() != 3)
            return false;
        method = message.member();
        title = message.arguments().at(1).toString();
        options = qdbus_cast<QVariantMap>(message.arguments().at(2));
        QString sender = message.service().mid(1);
        sender.replace(u'.', u'_');
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + u'/'
                             + options.value(QStringLiteral("handle_token")).toString();
        QDBusConnection bus(connection);
        QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                         QStringLiteral("Response"));
        signal << code << QVariantMap{{QStringLiteral("uris"), uris}};
        bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
        if (late)
            QTimer::singleShot(50, [bus, signal]() mutable { bus.send(signal); });
        else
            bus.send(signal);
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
};

// Where no portal answers, the chooser is Qt's own dialog: this cancels each one as it shows, as
// the person would, for as long as it lives.
class FileDialogCanceller {
public:
    FileDialogCanceller()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QFileDialog*>(window); dialog && dialog->isVisible())
                    dialog->reject();
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

} // namespace merrowby
