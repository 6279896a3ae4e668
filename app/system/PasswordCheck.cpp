/*
 * Checks a typed password through PAM and wipes the bytes it was checked with. `verify` runs
 * `check` on another thread; `check` starts a PAM transaction with a pointer to the UTF-8
 * password, and PAM calls `converse` back while it authenticates. PAM's code becomes the verdict,
 * then the transaction is ended and the bytes are wiped, in that order. `unavailable` makes the
 * same start with a conversation that answers nothing.
 */
#include "app/system/PasswordCheck.h"

#include "core/async/OffThread.h"

#include <openssl/crypto.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace merrowby {

Password::Password(QString typed) : m_text(std::move(typed)) {}

Password::~Password()
{
    wipe(m_text);
}

Password::Password(Password&& other) noexcept : m_text(std::move(other.m_text))
{
    // The buffer itself has moved, without a second copy of the text. Emptying the source keeps
    // its destructor from zeroing the text the new holder now has.
    other.m_text = QString();
}

QByteArray Password::utf8() const
{
    return m_text.toUtf8();
}

void Password::wipe(QString& text)
{
    // `constData` is used because a mutable access would detach a shared string, and the zeros
    // would then land in a fresh copy while the typed text stayed. Stepping back by the free space
    // reaches the start of the allocation. The capacity counts characters, so 32 of them are 64
    // bytes to clear.
    QString::DataPointer& data = text.data_ptr();
    if (data.isMutable()) {
        QChar* start = const_cast<QChar*>(text.constData()) - data.freeSpaceAtBegin();
        OPENSSL_cleanse(start, size_t(data.constAllocatedCapacity()) * sizeof(QChar));
    }
    text = QString();
}

void Password::wipe(QByteArray& bytes)
{
    // As for the text, but the capacity is already in bytes.
    QByteArray::DataPointer& data = bytes.data_ptr();
    if (data.isMutable()) {
        char* start = const_cast<char*>(bytes.constData()) - data.freeSpaceAtBegin();
        OPENSSL_cleanse(start, size_t(data.constAllocatedCapacity()));
    }
    bytes = QByteArray();
}

namespace PasswordCheck {

namespace {

// Frees a reply PAM didn't take, wiping what it held.
void dropReplies(pam_response* replies, int count)
{
    if (!replies)
        return;
    // Slots without a reply are null and passed over: if the second of three prompts fails, only
    // the first slot has something to wipe. `std::strlen` works because `converse` ends each copy
    // with a zero, and it has to run before the wipe.
    for (int i = 0; i < count; ++i)
        if (char* reply = replies[i].resp) {
            OPENSSL_cleanse(reply, std::strlen(reply));
            std::free(reply);
        }
    std::free(replies);
}

// PAM's conversation: each hidden prompt gets a copy of the password, which PAM owns (and wipes)
// from then on; what modules tell is not shown.
int converse(int count, const pam_message** messages, pam_response** replies, void* secret)
{
    if (count <= 0 || !messages || !replies)
        return PAM_CONV_ERR;
    const QByteArray& password = *static_cast<const QByteArray*>(secret);
    // Zeroed, so a slot that gets no answer reads as a null reply with return code 0, and
    // `dropReplies` can walk the whole array at any point. It comes from the C allocator because
    // PAM releases it with `free`.
    auto* answers = static_cast<pam_response*>(std::calloc(size_t(count), sizeof(pam_response)));
    if (!answers)
        return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        switch (messages[i]->msg_style) {
        case PAM_PROMPT_ECHO_OFF: {
            auto* copy = static_cast<char*>(std::malloc(size_t(password.size()) + 1));
            if (!copy) {
                dropReplies(answers, count);
                return PAM_BUF_ERR;
            }
            std::memcpy(copy, password.constData(), size_t(password.size()));
            copy[password.size()] = '\0';
            answers[i].resp = copy;
            break;
        }
        // Messages need no answer, but they keep their slot: replies are matched to messages by
        // index.
        case PAM_ERROR_MSG:
        case PAM_TEXT_INFO:
            break;
        default:
            // A prompt that shows what is typed asks for something other than the password.
            dropReplies(answers, count);
            return PAM_CONV_ERR;
        }
    }
    *replies = answers;
    // The array is PAM's only from this success on. The error returns leave `*replies` untouched
    // and have freed whatever was allocated.
    return PAM_SUCCESS;
}

QString described(pam_handle_t* handle, int code)
{
    // Asked before `pam_end`, while the handle still stands.
    const char* text = pam_strerror(handle, code);
    return text ? QString::fromUtf8(text) : QStringLiteral("PAM error %1").arg(code);
}

QString unknownUser()
{
    return QStringLiteral("this computer doesn't know who runs Merrowby");
}

// Asks nothing: a conversation for a start that only shows whether the service starts.
int silent(int, const pam_message**, pam_response**, void*)
{
    return PAM_CONV_ERR;
}

} // namespace

QString currentUser()
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // An unknown user isn't an error to `getpwuid_r`: it returns 0 and leaves `found` null, so
    // both are tested. The name points into `buffer` and is copied out before that goes.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return QString();
    return QString::fromUtf8(found->pw_name);
}

std::optional<QString> unavailable(const QString& user)
{
    if (user.isEmpty())
        return unknownUser();
    const QByteArray name = user.toUtf8();
    const pam_conv conversation{&silent, nullptr};
    pam_handle_t* handle = nullptr;
    const int code = pam_start(service, name.constData(), &conversation, &handle);
    std::optional<QString> problem;
    if (code != PAM_SUCCESS)
        problem = described(handle, code);
    // A failed start may leave no handle, and then there is nothing to end.
    if (handle)
        pam_end(handle, code);
    return problem;
}

Answer check(const QString& user, const Password& password)
{
    if (user.isEmpty())
        return {Verdict::Failed, unknownUser()};
    // PAM holds a pointer to these bytes through the conversation, so they must outlive the handle
    // and are wiped only after `pam_end`.
    QByteArray secret = password.utf8();
    const QByteArray name = user.toUtf8();
    const pam_conv conversation{&converse, &secret};
    pam_handle_t* handle = nullptr;
    int code = pam_start(service, name.constData(), &conversation, &handle);
    Answer answer;
    if (code != PAM_SUCCESS) {
        answer = {Verdict::Failed, described(handle, code)};
    } else {
        // An account without a password proves nothing: an empty one is refused.
        code = pam_authenticate(handle, PAM_DISALLOW_NULL_AUTHTOK);
        switch (code) {
        case PAM_SUCCESS:
            answer = {Verdict::Right, QString()};
            break;
        // Only these codes blame the password. Others, such as an unknown user or an unreachable
        // authentication service, fall to `Failed` with PAM's description, as trying again
        // wouldn't help.
        case PAM_AUTH_ERR:
        case PAM_CRED_INSUFFICIENT:
        case PAM_MAXTRIES:
            answer = {Verdict::Wrong, QString()};
            break;
        default:
            answer = {Verdict::Failed, described(handle, code)};
            break;
        }
    }
    // pam_end wipes the password PAM kept.
    if (handle)
        pam_end(handle, code);
    Password::wipe(secret);
    return answer;
}

QCoro::Task<Answer> verify(QString user, Password password)
{
    // The answer and the parameters, taken by value, live in the coroutine's frame, so the
    // references the other thread uses hold while this is suspended.
    Answer answer;
    co_await offThread([&] { answer = check(user, password); });
    co_return answer;
}

} // namespace PasswordCheck
} // namespace merrowby
