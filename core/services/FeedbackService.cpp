/*
 * Lists the haptic and sound names, turns a speak step's value into a bounded request, and limits
 * how often an app may give feedback. The limit rests on a process-wide table guarded by a mutex;
 * the base service methods don't consult it and simply finish without doing anything.
 */
#include "core/services/FeedbackService.h"

#include "core/pipes/Formatters.h"
#include "core/text/Unicode.h"

#include <QHash>

#include <algorithm>
#include <mutex>

namespace merrowby {

namespace Feedback {

const QStringList& haptics()
{
    static const QStringList value{QStringLiteral("success"),  QStringLiteral("warning"), QStringLiteral("error"),
                                   QStringLiteral("light"),    QStringLiteral("medium"),  QStringLiteral("heavy"),
                                   QStringLiteral("selection")};
    return value;
}

const QStringList& sounds()
{
    static const QStringList value{QStringLiteral("done"), QStringLiteral("alert"), QStringLiteral("error"),
                                   QStringLiteral("tap"), QStringLiteral("pop")};
    return value;
}

std::optional<SpeakRequest> speakRequest(const JSONValue& value)
{
    SpeakRequest request;
    if (const JSONObject* object = value.objectValue()) {
        if (const JSONValue* text = object->find(QStringLiteral("text")))
            request.text = text->plainText();
        if (const JSONValue* voice = object->find(QStringLiteral("voice")); voice && !voice->isNull()) {
            QString code = voice->plainText();
            // An empty voice counts as none, which leaves the default voice.
            if (!code.isEmpty())
                request.voice = std::move(code);
        }
        if (const JSONValue* rate = object->find(QStringLiteral("rate")))
            request.rate = Formatters::decimalNumber(*rate).value_or(1);
    } else {
        request.text = value.plainText();
    }
    // Trimmed before the emptiness test, so blank text gives no request.
    request.text = Unicode::trimmedWithLineBreaks(request.text);
    if (request.text.isEmpty())
        return std::nullopt;
    // The size test counts both ends of the text as boundaries: 500 clusters give 501 entries and
    // stay whole. For longer text, entry 500 is where the 501st cluster starts, so the cut never
    // splits a character.
    const std::vector<qsizetype> boundaries = Unicode::graphemeBoundaries(request.text);
    if (qsizetype(boundaries.size()) > speakMaxCharacters + 1)
        request.text.truncate(boundaries[speakMaxCharacters]);
    request.rate = std::clamp(request.rate, slowestRate, fastestRate);
    return request;
}

bool allow(const QString& app, const QString& kind, const QDateTime& now)
{
    static std::mutex lock;
    static QHash<QString, QDateTime> lastFired;
    // The null character keeps pairs apart: without it, "ab" with "c" and "a" with "bc" would
    // share a key.
    const QString key = app + QChar(0) + kind;
    // Held through both lookup and insert, so two threads can't both pass for the same key.
    const std::scoped_lock held(lock);
    const auto last = lastFired.constFind(key);
    // A clock set back counts as within the gap.
    if (last != lastFired.constEnd() && last->msecsTo(now) < minimumGapMs)
        return false;
    // Only an allowed call moves the time, so refused ones don't prolong the wait: calls at 0, 600
    // and 1100 ms give true, false, true.
    lastFired.insert(key, now);
    return true;
}

} // namespace Feedback

QCoro::Task<void> FeedbackService::haptic(QString)
{
    co_return;
}

QCoro::Task<void> FeedbackService::playSound(QString)
{
    co_return;
}

QCoro::Task<void> FeedbackService::speak(Feedback::SpeakRequest)
{
    co_return;
}

} // namespace merrowby
