#pragma once

// The base of the project's exception types. A failure carries one whole sentence for the
// person or agent who reads it, naming the app, step or setting in single quotes and saying
// what to do next. Cancellations are types of their own beside the failures, so a catch of a
// failure never swallows them by accident unless it asks for Error itself.

#include <QByteArray>
#include <QString>

#include <exception>
#include <utility>

namespace merrowby {

class Error : public std::exception {
public:
    explicit Error(QString message) : message(std::move(message)), m_what(this->message.toUtf8()) {}

    QString message;

    // The description is the message, as UTF-8.
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QByteArray m_what;
};

} // namespace merrowby
