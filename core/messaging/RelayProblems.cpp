#include "core/messaging/RelayProblems.h"

#include "core/network/HTTPSession.h"

namespace merrowby {

namespace Relay {

ServerFailure::ServerFailure(int status, QString message)
    : Error(text(status, message)),
      status(status),
      said(std::move(message))
{}

QString ServerFailure::text(int status, const QString& message)
{
    if (message.startsWith(QLatin1String("HTTP")))
        return message;
    return message + QStringLiteral(" (HTTP ") + QString::number(status) + QLatin1Char(')');
}

QString problemText(const std::exception& error, const QString& host, const QString& device, bool retrying)
{
    const QString endingA =
        retrying ? QStringLiteral("Merrowby keeps retrying.") : QStringLiteral("Try again in a moment.");
    const QString endingB = retrying ? QStringLiteral("Merrowby keeps retrying.") : QStringLiteral("then try again.");
    if (dynamic_cast<const ServerFailure*>(&error))
        return host + QStringLiteral(" isn't answering right now. ") + endingA;
    if (const auto* transport = dynamic_cast<const TransportError*>(&error)) {
        switch (transport->kind) {
        case TransportError::Kind::timedOut:
        case TransportError::Kind::hostNotFound:
        case TransportError::Kind::cannotConnect:
        case TransportError::Kind::offline:
        case TransportError::Kind::connectionLost:
            return QStringLiteral("Can't reach ") + host + QStringLiteral(". Check this ") + device
                   + QStringLiteral("'s internet connection; ") + endingB;
        case TransportError::Kind::tls:
            return QStringLiteral("Couldn't make a secure connection to ") + host + QStringLiteral(". ") + endingA;
        case TransportError::Kind::other:
            break;
        }
    }
    if (const auto* known = dynamic_cast<const Error*>(&error))
        return known->message;
    // Anything else: its own text, unless it is a raw platform dump nobody should read.
    const QString text = QString::fromUtf8(error.what());
    if (!text.isEmpty() && !text.startsWith(QLatin1String("Error Domain=")))
        return text;
    return QStringLiteral("Something went wrong.");
}

} // namespace Relay
} // namespace merrowby
