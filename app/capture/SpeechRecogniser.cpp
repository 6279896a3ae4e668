/*
 * Turns a recording into a JSON value of text and timed segments. transcribe() first settles the
 * language and refuses any that isn't English, then finds the speech module and checks the model's
 * files, so those failures come before any audio is decoded. The hearing happens in the module,
 * and heard() turns its callback into something a coroutine can await. Problems reach the caller
 * as CapabilityFailure, worded by the stage that failed.
 */
#include "app/capture/SpeechRecogniser.h"

#include "app/capture/Gate_p.h"
#include "app/modules/Modules.h"
#include "app/modules/SpeechModule.h"
#include "core/store/FileOps.h"

#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>

#include <cmath>
#include <memory>

namespace merrowby {

namespace SpeechRecogniser {

namespace {

const char* const modelName = "en-US";

// Rounds to one decimal: 1.26 becomes 12.6, then 13, then 1.3. An infinite or NaN time becomes 0.
double tenths(double seconds)
{
    return std::isfinite(seconds) ? std::round(seconds * 10) / 10 : 0;
}

// What the module heard in the file, answered on this thread.
QCoro::Task<SpeechModule::Heard> heard(SpeechModule& engine, QString file, QString folder)
{
    // The callback shares ownership of the answer and holds the gate only through a QPointer, so a
    // callback that comes after this coroutine has gone writes to live memory and skips the gate.
    // The answer is stored before the gate opens, as the code after the wait reads it.
    auto answer = std::make_shared<std::optional<SpeechModule::Heard>>();
    Gate done;
    QPointer<Gate> open(&done);
    engine.hear(file, folder, decodeMilliseconds, [answer, open](SpeechModule::Heard result) {
        *answer = std::move(result);
        if (open)
            open->open();
    });
    // The module bounds its own decoding and always answers; hearing takes as long as the
    // recording needs, so this bound only guards against a hang.
    co_await done.wait(std::chrono::hours(24));
    // Still empty only when the wait ended without the callback having run.
    if (!*answer)
        throw CapabilityFailure(QStringLiteral("Couldn't turn the recording into text: the recogniser stopped"));
    co_return std::move(**answer);
}

} // namespace

bool reads(const QString& language)
{
    // Only the part before the first hyphen or underscore counts, in any case: "en_GB" and "EN-us"
    // both give "en", while "eng" is refused.
    const QString primary = language.section(QRegularExpression(QStringLiteral("[-_]")), 0, 0).toLower();
    return primary == u"en";
}

QString modelFolder()
{
    // A variable set to nothing counts as unset.
    const QByteArray given = qgetenv("MERROWBY_SPEECH_MODEL");
    return given.isEmpty() ? QStringLiteral("/usr/share/pocketsphinx/model/en-us") : QFile::decodeName(given);
}

QCoro::Task<JSONValue> transcribe(QString file, std::optional<QString> language)
{
    // The C locale speaks English too.
    const QLocale own = QLocale::system();
    const QString wanted = language                       ? *language
                           : own.language() == QLocale::C ? QStringLiteral("en-US")
                                                          : own.bcp47Name();
    if (!reads(wanted))
        throw CapabilityFailure(QStringLiteral("Speech to text doesn't support %1 on this device").arg(wanted));
    // Getting the model: the engine that reads it, then its files.
    const QString noModel = QStringLiteral("Couldn't get the speech model for %1: ").arg(QLatin1String(modelName));
    SpeechModule& speech = Modules::require<SpeechModule>(noModel, QStringLiteral("speech recognition"));
    const QString folder = modelFolder();
    // Checked here so that the failure can name the first missing file.
    for (const char* part : {"/en-us", "/en-us.lm.bin", "/cmudict-en-us.dict"})
        if (!QFileInfo::exists(folder + QLatin1String(part)))
            throw CapabilityFailure(noModel + QFileInfo(folder + QLatin1String(part)).fileName()
                                    + QStringLiteral(" is missing"));

    const SpeechModule::Heard result = co_await heard(speech, file, folder);
    if (result.failed == SpeechModule::Stage::Opening)
        throw CapabilityFailure(QStringLiteral("Couldn't open the recording: ") + result.failure);
    if (result.failed == SpeechModule::Stage::Hearing)
        throw CapabilityFailure(QStringLiteral("Couldn't turn the recording into text: ") + result.failure);

    QStringList texts;
    JSONArray segments;
    // Each piece goes into both results, so the joined text and the segments keep the same order.
    for (const SpeechModule::Piece& piece : result.pieces) {
        texts.append(piece.text);
        segments.push_back(JSONValue{{QStringLiteral("start"), tenths(piece.start)},
                                     {QStringLiteral("end"), tenths(piece.end)},
                                     {QStringLiteral("text"), piece.text}});
    }
    // With no pieces heard this is an empty text and an empty segment list, not a failure.
    co_return JSONValue{{QStringLiteral("text"), texts.join(u' ').trimmed()},
                        {QStringLiteral("segments"), JSONValue(std::move(segments))}};
}

} // namespace SpeechRecogniser
} // namespace merrowby
