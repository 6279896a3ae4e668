#pragma once

// The relay client as the library asks for it (RelayLink): registering and removing an app's
// sync inboxes and catching up go to the client; publishing an app's synced state goes to the
// publisher the launch hands in. Holds the client weakly: once it is gone the link is signed out.

#include "app/library/RelayLink.h"

#include <QPointer>

#include <functional>

namespace merrowby {

class RelayClient;

class RelayClientLink : public RelayLink {
public:
    using Publisher = std::function<QCoro::Task<void>(QPointer<RunningApp> app)>;
    RelayClientLink(RelayClient& client, Publisher publish);

    bool isConnected() const override;
    QCoro::Task<void> startInboxSync(QString app, QString inbox, bool history) override;
    QCoro::Task<void> stopInboxSync(QString app, QString inbox) override;
    QCoro::Task<void> catchUpEvents() override;
    QCoro::Task<void> publishState(QPointer<RunningApp> app) override;
    QCoro::Task<PublicInbox> publicInboxURL(QString app, QString inbox, bool rotate,
                                            std::optional<QString> deliver) override;
    QCoro::Task<void> removePublicInbox(QString app, QString inbox) override;
    QString host() const override;
    void logFailure(const std::exception& error) override;
    void onConnectedChanged(QObject* context, std::function<void()> changed) override;

private:
    QPointer<RelayClient> m_client;
    Publisher m_publish;
};

} // namespace merrowby
