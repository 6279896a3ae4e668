// Sends that carry a file to the user's other devices, and the files that arrive with messages.

#include "app/relay/RelayClient.h"
#include "core/messaging/RelayRecords.h"
#include "core/store/Bundles.h"

#include <QPointer>

namespace merrowby {

namespace {

// Sends a file in two steps: the bytes are uploaded first, then a record naming the upload by the
// id the site gave goes to devices/send. Sealed and plain sends differ in the upload and the
// record, and share the last request. A download is one request, whose bytes are opened with the
// file's own description.
const QString notTakenText = QStringLiteral("The site didn't take the file");

QString uploadedID(const QByteArray& answer)
{
    const std::optional<QString> id = RelayClient::answerJSON(answer)["id"].stringValue();
    // Without an id the record would have nothing to refer to, so the send ends here, before
    // devices/send is asked.
    if (!id)
        throw Bundles::Failure(notTakenText);
    return *id;
}

} // namespace

QCoro::Task<std::int64_t> RelayClient::sendFile(QString app, QString inbox, JSONValue value, QString file,
                                                std::optional<QString> alert, std::optional<QString> to)
{
    const QPointer<RelayClient> alive(this);
    const QByteArray bytes = co_await DeviceFiles::read(file);
    if (!alive)
        throw Bundles::Failure(notConnectedText);
    const bool seal = co_await pairedKeys();
    // A false from pairedKeys may only mean that the client has gone, so this is tested before
    // seal chooses between the sealed and the plain upload.
    if (!alive)
        throw Bundles::Failure(notConnectedText);
    // The keys of this moment serve the whole send, even when maintenance replaces them meanwhile.
    const std::optional<E2ESync::Keys> keys = seal ? m_e2eKeys : std::nullopt;
    const QString type = DeviceFiles::type(file);
    const QString name = DeviceFiles::uploadName(file);

    QByteArray record;
    if (keys) {
        // The sealed upload is named "file": its own name and type travel only inside the seal.
        const E2ESync::FileSeal sealed = E2ESync::sealFile(bytes, name, type);
        const QByteArray answer =
            co_await relayRequest(DeviceFiles::uploadPath(app, QStringLiteral("file")), QStringLiteral("POST"),
                                  sealed.sealed, QStringLiteral("application/octet-stream"), 120);
        if (!alive)
            throw Bundles::Failure(notConnectedText);
        const E2ESync::SealedFile reference = sealed.entry(uploadedID(answer));
        // One reading of the clock serves both the message id and the body, so the two can't
        // disagree about the time.
        const QDateTime at = now();
        record = E2ESync::sendBody(*keys, app, inbox, value, alert, reference, to, E2ESync::newMsgID(at), std::nullopt,
                                   0, at);
    } else {
        const QByteArray answer =
            co_await relayRequest(DeviceFiles::uploadPath(app, name), QStringLiteral("POST"), bytes, type, 120);
        if (!alive)
            throw Bundles::Failure(notConnectedText);
        record = Relay::sendBody(app, inbox, value, uploadedID(answer), alert, to, std::nullopt, 0);
    }
    // The file's bytes are already with the site and the record holds only their id, hence a limit
    // of 20 against the upload's 120.
    const QByteArray answer = co_await relayRequest(QStringLiteral("devices/send"), QStringLiteral("POST"), record,
                                                    QStringLiteral("application/json"), 20);
    co_return answerJSON(answer)["delivered"].intValue().value_or(0);
}

QCoro::Task<QByteArray> RelayClient::downloadFile(QString path, DeviceFiles::File file)
{
    // Nothing after this wait touches the client, only the coroutine's own copies, so no check
    // that it is still alive is needed.
    const QByteArray bytes = co_await relayRequest(std::move(path), QStringLiteral("GET"), std::nullopt, {}, 120);
    co_return E2ESync::openFile(bytes, file);
}

} // namespace merrowby
