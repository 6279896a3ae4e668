#include "app/capture/SpeechRecogniser.h"

#include "app/capture/Gate_p.h"
#include "core/async/OffThread.h"
#include "core/store/FileOps.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QAudioFormat>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>
#include <pocketsphinx.h>

#include <cmath>
#include <vector>

namespace merrowby {

namespace SpeechRecogniser {

namespace {

inline constexpr int sampleRate = 16000;
// A pause of at least this many frames (of 10 ms) ends a segment.
inline constexpr int pauseFrames = 30;
inline constexpr double framesPerSecond = 100;
const char* const modelName = "en-US";

double tenths(double seconds)
{
    return std::isfinite(seconds) ? std::round(seconds * 10) / 10 : 0;
}

// The file's sound as 16 kHz mono 16-bit samples; fails with "Couldn't open the recording: …".
QCoro::Task<std::vector<qint16>> samples(QString file)
{
    QAudioDecoder decoder;
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    decoder.setAudioFormat(format);
    decoder.setSource(QUrl::fromLocalFile(file));
    std::vector<qint16> out;
    QString failure;
    Gate done;
    QObject::connect(&decoder, &QAudioDecoder::bufferReady, &done, [&] {
        const QAudioBuffer buffer = decoder.read();
        const qint16* data = buffer.constData<qint16>();
        const int channels = std::max(1, buffer.format().channelCount());
        const qsizetype frames = buffer.frameCount();
        // One channel even when the decoder kept more: the first.
        for (qsizetype frame = 0; frame < frames; ++frame)
            out.push_back(data[frame * channels]);
    });
    QObject::connect(&decoder, &QAudioDecoder::finished, &done, [&] { done.open(); });
    QObject::connect(&decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), &done, [&] {
        failure = decoder.errorString();
        done.open();
    });
    decoder.start();
    const bool finished = co_await done.wait(std::chrono::milliseconds(decodeMilliseconds));
    decoder.stop();
    if (!finished)
        failure = QStringLiteral("it took too long to read");
    if (!failure.isEmpty())
        throw CapabilityFailure(QStringLiteral("Couldn't open the recording: ") + failure);
    co_return out;
}

struct Piece {
    QString text;
    double start = 0;
    double end = 0;
};

// The recognised stretches, or a failure's description in `failure`.
std::vector<Piece> recognise(const std::vector<qint16>& sound, const QString& folder, QString& failure)
{
    const QByteArray acoustic = QFile::encodeName(folder + QStringLiteral("/en-us"));
    const QByteArray language = QFile::encodeName(folder + QStringLiteral("/en-us.lm.bin"));
    const QByteArray dictionary = QFile::encodeName(folder + QStringLiteral("/cmudict-en-us.dict"));
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acoustic.constData(), "-lm", language.constData(),
                                   "-dict", dictionary.constData(), "-logfn", "/dev/null", nullptr);
    ps_decoder_t* decoder = config ? ps_init(config) : nullptr;
    if (!decoder) {
        if (config)
            cmd_ln_free_r(config);
        failure = QStringLiteral("the model couldn't be loaded");
        return {};
    }
    std::vector<Piece> pieces;
    if (ps_start_utt(decoder) < 0 || ps_process_raw(decoder, sound.data(), sound.size(), FALSE, TRUE) < 0
        || ps_end_utt(decoder) < 0) {
        failure = QStringLiteral("the recogniser stopped");
    } else {
        std::optional<Piece> current;
        for (ps_seg_t* segment = ps_seg_iter(decoder); segment; segment = ps_seg_next(segment)) {
            int start = 0;
            int end = 0;
            ps_seg_frames(segment, &start, &end);
            QString word = QString::fromUtf8(ps_seg_word(segment));
            // Silences, noises and the utterance's ends are no words; a long one ends a piece.
            const bool filler = word.startsWith(u'<') || word.startsWith(u'[');
            if (filler) {
                if (current && end - start + 1 >= pauseFrames) {
                    pieces.push_back(*current);
                    current.reset();
                }
                continue;
            }
            // Alternative pronunciations are marked "word(2)".
            if (const qsizetype mark = word.indexOf(u'('); mark > 0)
                word.truncate(mark);
            if (!current)
                current = Piece{QString(), start / framesPerSecond, 0};
            current->text += (current->text.isEmpty() ? QString() : QStringLiteral(" ")) + word;
            current->end = (end + 1) / framesPerSecond;
        }
        if (current)
            pieces.push_back(*current);
    }
    ps_free(decoder);
    cmd_ln_free_r(config);
    return pieces;
}

} // namespace

bool reads(const QString& language)
{
    const QString primary = language.section(QRegularExpression(QStringLiteral("[-_]")), 0, 0).toLower();
    return primary == u"en";
}

QString modelFolder()
{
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
    const QString folder = modelFolder();
    for (const char* part : {"/en-us", "/en-us.lm.bin", "/cmudict-en-us.dict"})
        if (!QFileInfo::exists(folder + QLatin1String(part)))
            throw CapabilityFailure(
                QStringLiteral("Couldn't get the speech model for %1: %2 is missing")
                    .arg(QLatin1String(modelName), QFileInfo(folder + QLatin1String(part)).fileName()));

    const std::vector<qint16> sound = co_await samples(file);
    std::vector<Piece> pieces;
    QString failure;
    co_await offThread([&] { pieces = recognise(sound, folder, failure); });
    if (!failure.isEmpty())
        throw CapabilityFailure(QStringLiteral("Couldn't turn the recording into text: ") + failure);

    QStringList texts;
    JSONArray segments;
    for (const Piece& piece : pieces) {
        texts.append(piece.text);
        segments.push_back(JSONValue{{QStringLiteral("start"), tenths(piece.start)},
                                     {QStringLiteral("end"), tenths(piece.end)},
                                     {QStringLiteral("text"), piece.text}});
    }
    co_return JSONValue{{QStringLiteral("text"), texts.join(u' ').trimmed()},
                        {QStringLiteral("segments"), JSONValue(std::move(segments))}};
}

} // namespace SpeechRecogniser
} // namespace merrowby
