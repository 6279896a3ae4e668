#pragma once

// The user's own password checked as screen lockers check it: through PAM, with the "merrowby"
// service (installed with the program, including the system's common-auth; where the system
// has no such file, PAM's own fallback service answers), for the user the program runs as. A
// password never reaches a log, and every copy the program makes of it is wiped once checked:
// the UTF-8 copy PAM gets is wiped after `pam_end`, which wipes PAM's own. The answer is right,
// wrong (PAM refused it) or failed with PAM's description.
//
// The service file is share/merrowby.pam (`@include common-auth`), installed into /etc/pam.d by a
// /usr install and under the prefix otherwise, where PAM's fallback service answers until it is
// copied there. app/windows' OwnerPanel asks with it.

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

namespace merrowby {

// A typed password. Its text is wiped when the holder ends, in place, so a string that still
// shares it (the field it was typed into) holds zeros too.
class Password {
public:
    explicit Password(QString typed);
    ~Password();
    Password(Password&& other) noexcept;
    Password(const Password&) = delete;
    Password& operator=(const Password&) = delete;
    Password& operator=(Password&&) = delete;

    bool isEmpty() const { return m_text.isEmpty(); }
    // The password as PAM takes it; the caller wipes the bytes.
    QByteArray utf8() const;

    // Zeroes the whole buffer of the text or bytes, spare room included (a character deleted
    // while typing stays there), then leaves them empty. Literals, which live in read-only
    // memory and were never typed, are only emptied.
    static void wipe(QString& text);
    static void wipe(QByteArray& bytes);

private:
    QString m_text;
};

namespace PasswordCheck {

// The PAM service the program asks.
inline constexpr char service[] = "merrowby";

enum class Verdict {
    Right,
    Wrong,  // PAM refused it: the person may try again
    Failed, // PAM couldn't check it (its modules, the service, the conversation)
};

struct Answer {
    Verdict verdict = Verdict::Failed;
    QString problem; // PAM's description of a failure to check; empty otherwise
};

// The name of the user the program runs as; empty when the system doesn't know it.
QString currentUser();

// Whether a password can be checked for `user` at all, found before anyone is asked for one: the
// system knows the user and PAM starts the service. None when it can; else why not, in the words
// a check that fails for it gives.
std::optional<QString> unavailable(const QString& user);

// Checks `password` for `user`, blocking until PAM answers (a wrong password takes its modules'
// delay). Every PAM prompt that hides what is typed gets the password; one that shows it is a
// conversation PAM can't have here.
Answer check(const QString& user, const Password& password);

// The check on a thread of its own; the password is wiped once PAM answered.
QCoro::Task<Answer> verify(QString user, Password password);

} // namespace PasswordCheck
} // namespace merrowby
