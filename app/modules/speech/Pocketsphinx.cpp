// The speech module: QAudioDecoder reads a recording into 16 kHz mono samples and pocketsphinx
// hears them on a thread of its own, so neither the model's libraries nor QtMultimedia are mapped
// before a recording is first turned into text.

#include "app/modules/SpeechModule.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QAudioFormat>
#include <QFile>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <pocketsphinx.h>

#include <memory>
#include <optional>

namespace merrowby {

namespace {

inline constexpr int sampleRate = 16000;
// A pause of at least this many frames (of 10 ms) ends a segment.
inline constexpr int pauseFrames = 30;
inline constexpr double framesPerSecond = 100;

// The recognised stretches of `sound`, or why none could be heard in `heard.failure`.
void recognise(const std::vector<qint16>& sound, const QString& folder, SpeechModule::Heard& heard)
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
        heard.failed = SpeechModule::Stage::Hearing;
        heard.failure = QStringLiteral("the model couldn't be loaded");
        return;
    }
    if (ps_start_utt(decoder) < 0 || ps_process_raw(decoder, sound.data(), sound.size(), FALSE, TRUE) < 0
        || ps_end_utt(decoder) < 0) {
        heard.failed = SpeechModule::Stage::Hearing;
        heard.failure = QStringLiteral("the recogniser stopped");
    } else {
        std::optional<SpeechModule::Piece> current;
        for (ps_seg_t* segment = ps_seg_iter(decoder); segment; segment = ps_seg_next(segment)) {
            int start = 0;
            int end = 0;
            ps_seg_frames(segment, &start, &end);
            QString word = QString::fromUtf8(ps_seg_word(segment));
            // Silences, noises and the utterance's ends are no words; a long one ends a piece.
            const bool filler = word.startsWith(u'<') || word.startsWith(u'[');
            if (filler) {
                if (current && end - start + 1 >= pauseFrames) {
                    heard.pieces.push_back(*current);
                    current.reset();
                }
                continue;
            }
            // Alternative pronunciations are marked "word(2)".
            if (const qsizetype mark = word.indexOf(u'('); mark > 0)
                word.truncate(mark);
            if (!current)
                current = SpeechModule::Piece{QString(), start / framesPerSecond, 0};
            current->text += (current->text.isEmpty() ? QString() : QStringLiteral(" ")) + word;
            current->end = (end + 1) / framesPerSecond;
        }
        if (current)
            heard.pieces.push_back(*current);
    }
    ps_free(decoder);
    cmd_ln_free_r(config);
}

// One recording on its way: decoded on the calling thread, heard on a thread of its own, then
// answered and gone.
class Hearing : public QObject {
public:
    Hearing(const QString& file, QString folder, int bound, std::function<void(SpeechModule::Heard)> done)
        : m_folder(std::move(folder)),
          m_done(std::move(done))
    {
        QAudioFormat format;
        format.setSampleRate(sampleRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        m_decoder.setAudioFormat(format);
        m_decoder.setSource(QUrl::fromLocalFile(file));
        connect(&m_decoder, &QAudioDecoder::bufferReady, this, [this] {
            const QAudioBuffer buffer = m_decoder.read();
            const qint16* data = buffer.constData<qint16>();
            const int channels = std::max(1, buffer.format().channelCount());
            const qsizetype frames = buffer.frameCount();
            // One channel even when the decoder kept more: the first.
            for (qsizetype frame = 0; frame < frames; ++frame)
                m_sound.push_back(data[frame * channels]);
        });
        // The decoder is stopped from the event loop, never inside its own signal.
        connect(&m_decoder, &QAudioDecoder::finished, this, [this] { later(QString()); });
        connect(&m_decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), this,
                [this] { later(m_decoder.errorString()); });
        m_bound.setSingleShot(true);
        connect(&m_bound, &QTimer::timeout, this, [this] { decoded(QStringLiteral("it took too long to read")); });
        m_bound.start(bound);
        m_decoder.start();
    }

private:
    void later(const QString& failure)
    {
        QMetaObject::invokeMethod(
            this, [this, failure] { decoded(failure); }, Qt::QueuedConnection);
    }

    void decoded(const QString& failure)
    {
        if (m_decodedOnce)
            return;
        m_decodedOnce = true;
        m_bound.stop();
        m_decoder.stop();
        if (!failure.isEmpty()) {
            m_heard.failed = SpeechModule::Stage::Opening;
            m_heard.failure = failure;
            answer();
            return;
        }
        m_thread.reset(QThread::create([this] { recognise(m_sound, m_folder, m_heard); }));
        connect(m_thread.get(), &QThread::finished, this, &Hearing::answer);
        m_thread->start(QThread::LowPriority);
    }

    void answer()
    {
        if (m_thread)
            m_thread->wait();
        // Called once: the answer may start the next recording, so this one is gone first.
        std::function<void(SpeechModule::Heard)> done = std::move(m_done);
        SpeechModule::Heard heard = std::move(m_heard);
        deleteLater();
        done(std::move(heard));
    }

    QString m_folder;
    std::function<void(SpeechModule::Heard)> m_done;
    QAudioDecoder m_decoder;
    QTimer m_bound;
    std::vector<qint16> m_sound;
    std::unique_ptr<QThread> m_thread;
    SpeechModule::Heard m_heard;
    bool m_decodedOnce = false;
};

class Pocketsphinx : public SpeechModule {
public:
    void hear(const QString& file, const QString& modelFolder, int decodeMilliseconds,
              std::function<void(Heard)> done) override
    {
        new Hearing(file, modelFolder, decodeMilliseconds, std::move(done));
    }
};

} // namespace

} // namespace merrowby

MERROWBY_MODULE(merrowby::Pocketsphinx)
