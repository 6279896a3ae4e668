// The setup sheet's inbox rows: their tokens in the store, their public URLs through the relay.

#include "app/library/Library.h"
#include "app/library/RelayLink.h"
#include "app/windows/SetupPanel.h"
#include "core/base/Error.h"

namespace merrowby {

namespace {

QString messageOf(const std::exception& failure)
{
    if (const auto* known = dynamic_cast<const Error*>(&failure))
        return known->message;
    return QString::fromUtf8(failure.what());
}

} // namespace

InboxActions SetupPanel::inboxActions()
{
    const QPointer<SetupPanel> self(this);
    InboxActions actions;
    const std::shared_ptr<RelayLink> relay = m_library ? m_library->services().relay : nullptr;
    actions.connected = relay && relay->isConnected();
    actions.requestURL = [self](const QString& inbox, bool rotate, std::optional<QString> deliver) {
        if (self)
            (void)self->requestPublicURL(inbox, rotate, std::move(deliver));
    };
    actions.removeURL = [self](const QString& inbox) {
        if (self)
            (void)self->removePublicURL(inbox);
    };
    return actions;
}

void SetupPanel::newToken(const QString& inbox)
{
    if (!m_library)
        return;
    // The hook forwarder reads the new token by itself; the shown line has none. A token the
    // store couldn't keep would leave the old one working: the row says so.
    if (m_library->store().inboxToken(m_id, inbox, true))
        m_model.inboxes.problems.remove(inbox);
    else
        m_model.inboxes.problems.insert(inbox, QStringLiteral("Couldn't replace the token: the store couldn't be "
                                                              "written. The old token still works."));
    redrawSoon();
}

QCoro::Task<void> SetupPanel::requestPublicURL(QString inbox, bool rotate, std::optional<QString> deliver)
{
    const std::shared_ptr<RelayLink> relay = m_library ? m_library->services().relay : nullptr;
    if (!relay)
        co_return;
    const int request = SetupInboxes::begin(m_model.inboxes, inbox, deliver);
    redrawSoon();
    const QPointer<SetupPanel> self(this);
    const QString app = m_id;
    std::optional<RelayLink::PublicInbox> answer;
    QString failure;
    try {
        // Named, not a temporary in the awaited expression: GCC 12 destroys those twice.
        QCoro::Task<RelayLink::PublicInbox> asking = relay->publicInboxURL(app, inbox, rotate, deliver);
        answer = co_await std::move(asking);
    } catch (const std::exception& error) {
        failure = messageOf(error);
    }
    // The sheet may have closed meanwhile: the answer has nowhere to go then.
    if (!self)
        co_return;
    if (answer)
        SetupInboxes::succeeded(m_model.inboxes, inbox, request, answer->url, answer->deliver);
    else
        SetupInboxes::failed(m_model.inboxes, inbox, request, deliver, failure);
    redrawSoon();
}

QCoro::Task<void> SetupPanel::removePublicURL(QString inbox)
{
    const std::shared_ptr<RelayLink> relay = m_library ? m_library->services().relay : nullptr;
    if (!relay)
        co_return;
    const QPointer<SetupPanel> self(this);
    const QString app = m_id;
    QString failure;
    bool removed = false;
    try {
        QCoro::Task<void> removing = relay->removePublicInbox(app, inbox);
        co_await std::move(removing);
        removed = true;
    } catch (const std::exception& error) {
        failure = messageOf(error);
    }
    if (!self)
        co_return;
    // Either way the sheet forgets the URL (it never holds the relay's list; "Get a Public URL"
    // shows it again); a removal that failed says so, since the URL may still take posts.
    m_model.inboxes.publicURLs.remove(inbox);
    m_model.inboxes.deliver.remove(inbox);
    if (removed)
        m_model.inboxes.problems.remove(inbox);
    else
        m_model.inboxes.problems.insert(inbox, QStringLiteral("Couldn't remove the public URL: ") + failure);
    redrawSoon();
}

} // namespace merrowby
