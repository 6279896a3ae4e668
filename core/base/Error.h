#pragma once

// The base of the project's exception types. A failure carries one whole sentence for the
// person or agent who reads it, naming the app, step or setting in single quotes and saying
// what to do next, and, where a caller must tell it from others, a code: callers test the code,
// never the sentence. Cancellations are types of their own beside the failures, so a catch of a
// failure never swallows them by accident unless it asks for Error itself.

#include <QByteArray>
#include <QString>

#include <exception>
#include <utility>

namespace merrowby {

// What a caller tells a failure by; most failures have none. Each is set where its failure is
// made.
enum class ErrorCode : quint8 {
    None,
    // The server answered HTTP 401: a sign-in's token may be refreshed and the request sent again.
    Unauthorised,
    // An app's script isn't the version the person approved: the card offers to approve it again.
    ScriptChanged,
};

class Error : public std::exception {
public:
    explicit Error(QString message, ErrorCode code = ErrorCode::None)
        : message(std::move(message)),
          code(code),
          m_what(this->message.toUtf8())
    {}

    QString message;
    ErrorCode code;

    // The description is the message, as UTF-8.
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QByteArray m_what;
};

// The code of a failure thrown as an Error; none for any other exception.
inline ErrorCode errorCode(const std::exception& error)
{
    const auto* known = dynamic_cast<const Error*>(&error);
    return known ? known->code : ErrorCode::None;
}

} // namespace merrowby
