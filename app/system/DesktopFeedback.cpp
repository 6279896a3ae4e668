#include "app/system/DesktopFeedback.h"

#include <QByteArray>
#include <QHash>
#include <QMetaObject>

#include <canberra.h>
#include <libspeechd.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace merrowby {

struct DesktopFeedback::Impl {
    DesktopFeedback* owner = nullptr;
    ca_context* sounds = nullptr;
    bool soundsTried = false;
    SPDConnection* speech = nullptr;
    bool speechTried = false;
    QByteArray defaultLanguage;       // the user's own, which a speech without a voice speaks in
    QHash<uint32_t, QString> playing; // sound ids to their names
    uint32_t nextSound = 1;
    std::atomic<int> speaking{0}; // utterances begun and not yet ended or cancelled
    QObject context;              // where the library threads' notices are delivered
};

namespace {

// The one speaking feedback, which speech-dispatcher's callbacks (no user data) reach.
std::atomic<DesktopFeedback::Impl*> speaker{nullptr};

void speechEnded(size_t, size_t, SPDNotificationType)
{
    DesktopFeedback::Impl* impl = speaker.load();
    if (!impl)
        return;
    impl->speaking.fetch_sub(1);
    QMetaObject::invokeMethod(
        &impl->context,
        [impl] {
            // A speech cut off by a newer one reports nothing: only the last end is told.
            if (speaker.load() == impl && impl->speaking.load() <= 0 && impl->owner->onFinish)
                impl->owner->onFinish();
        },
        Qt::QueuedConnection);
}

void soundFinished(ca_context*, uint32_t id, int error, void* userdata)
{
    auto* impl = static_cast<DesktopFeedback::Impl*>(userdata);
    QMetaObject::invokeMethod(
        &impl->context,
        [impl, id, played = error == CA_SUCCESS] {
            const QString name = impl->playing.take(id);
            if (impl->owner->soundEnded)
                impl->owner->soundEnded(name, played);
        },
        Qt::QueuedConnection);
}

} // namespace

DesktopFeedback::DesktopFeedback() : m_impl(std::make_unique<Impl>())
{
    m_impl->owner = this;
}

DesktopFeedback::~DesktopFeedback()
{
    Impl* self = m_impl.get();
    speaker.compare_exchange_strong(self, nullptr);
    if (m_impl->speech)
        spd_close(m_impl->speech);
    // Waits for the playing sounds' threads; their queued notices die with the context.
    if (m_impl->sounds)
        ca_context_destroy(m_impl->sounds);
}

std::optional<QString> DesktopFeedback::themeSound(const QString& name)
{
    static const QHash<QString, QString> table{
        {QStringLiteral("done"), QStringLiteral("complete")},
        {QStringLiteral("alert"), QStringLiteral("dialog-warning")},
        {QStringLiteral("error"), QStringLiteral("dialog-error")},
        {QStringLiteral("tap"), QStringLiteral("audio-volume-change")},
        {QStringLiteral("pop"), QStringLiteral("message-new-instant")},
    };
    const auto found = table.constFind(name);
    if (found == table.constEnd())
        return std::nullopt;
    return *found;
}

int DesktopFeedback::speechRate(double rate)
{
    // Doubling the rate is speech-dispatcher's fastest, halving it its slowest.
    const double clamped = std::clamp(rate, Feedback::slowestRate, Feedback::fastestRate);
    return int(std::lround(std::log2(clamped) * 100));
}

QCoro::Task<void> DesktopFeedback::playSound(QString sound)
{
    const std::optional<QString> event = themeSound(sound);
    if (!event)
        co_return;
    if (!m_impl->soundsTried) {
        m_impl->soundsTried = true;
        if (ca_context_create(&m_impl->sounds) != CA_SUCCESS)
            m_impl->sounds = nullptr;
        else
            ca_context_change_props(m_impl->sounds, CA_PROP_APPLICATION_NAME, "Merrowby", CA_PROP_APPLICATION_ID,
                                    "merrowby", nullptr);
    }
    if (!m_impl->sounds) {
        if (soundEnded)
            soundEnded(sound, false);
        co_return;
    }
    ca_proplist* properties = nullptr;
    ca_proplist_create(&properties);
    ca_proplist_sets(properties, CA_PROP_EVENT_ID, event->toUtf8().constData());
    ca_proplist_sets(properties, CA_PROP_EVENT_DESCRIPTION, sound.toUtf8().constData());
    const uint32_t id = m_impl->nextSound++;
    m_impl->playing.insert(id, sound);
    // Starts playing and returns; the end is told on a thread of libcanberra's.
    const int started = ca_context_play_full(m_impl->sounds, id, properties, &soundFinished, m_impl.get());
    ca_proplist_destroy(properties);
    if (started != CA_SUCCESS) {
        m_impl->playing.remove(id);
        if (soundEnded)
            soundEnded(sound, false);
    }
    co_return;
}

QCoro::Task<void> DesktopFeedback::speak(Feedback::SpeakRequest request)
{
    if (!m_impl->speechTried) {
        m_impl->speechTried = true;
        char* error = nullptr;
        // Starts the user's speech-dispatcher when none runs.
        m_impl->speech = spd_open2("merrowby", "feedback", nullptr, SPD_MODE_THREADED, nullptr, 1, &error);
        free(error);
        if (m_impl->speech) {
            m_impl->speech->callback_end = &speechEnded;
            m_impl->speech->callback_cancel = &speechEnded;
            spd_set_notification_on(m_impl->speech, SPD_END);
            spd_set_notification_on(m_impl->speech, SPD_CANCEL);
            if (char* language = spd_get_language(m_impl->speech)) {
                m_impl->defaultLanguage = language;
                free(language);
            }
            speaker.store(m_impl.get());
        }
    }
    SPDConnection* speech = m_impl->speech;
    if (!speech)
        co_return;
    // A new speech interrupts the one going on.
    spd_cancel(speech);
    // A language without a voice of its own falls back to speech-dispatcher's default voice.
    const QByteArray language = request.voice ? request.voice->toUtf8() : m_impl->defaultLanguage;
    if (!language.isEmpty())
        spd_set_language(speech, language.constData());
    spd_set_voice_rate(speech, speechRate(request.rate));
    m_impl->speaking.fetch_add(1);
    if (spd_say(speech, SPD_TEXT, request.text.toUtf8().constData()) < 0)
        m_impl->speaking.fetch_sub(1);
    co_return;
}

} // namespace merrowby
