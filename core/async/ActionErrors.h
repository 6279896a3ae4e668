#pragma once

// The two ways an action run ends without a result: a failure that carries one whole sentence
// for the app's user, and the user giving up something the run can't go on without.

#include <QByteArray>
#include <QString>

#include <exception>
#include <utility>

namespace merrowby {

class ActionFailure : public std::exception {
public:
    explicit ActionFailure(QString message) : message(std::move(message)), m_what(this->message.toUtf8()) {}

    // Names the app, step or setting in single quotes and says what to do next.
    QString message;

    // The description is the message.
    const char* what() const noexcept override { return m_what.constData(); }

    friend bool operator==(const ActionFailure& a, const ActionFailure& b) { return a.message == b.message; }

private:
    QByteArray m_what;
};

inline size_t qHash(const ActionFailure& failure, size_t seed = 0) { return qHash(failure.message, seed); }

// A person gave up a question, picker or recording choice; not a failure.
class ActionCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "Cancelled"; }
    friend bool operator==(const ActionCancelled&, const ActionCancelled&) { return true; }
};
} // namespace merrowby
