#include "app/system/DesktopFeedback.h"

#include <QByteArray>
#include <QHash>
#include <QMetaObject>
#include <canberra.h>
#include <libspeechd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace merrowby {

// What the speech thread is handed: the newest speech waiting, or that it should end.
struct SpeechQueue {
    std::mutex lock;
    std::condition_variable changed;
    std::optional<Feedback::SpeakRequest> next; // a newer speech replaces one not yet said
    bool closing = false;
};

struct DesktopFeedback::Impl {
    DesktopFeedback* owner = nullptr;
    ca_context* sounds = nullptr;
    bool soundsTried = false;
    QHash<uint32_t, QString> playing; // sound ids to their names
    uint32_t nextSound = 1;
    std::atomic<int> speaking{0}; // speeches handed over and not yet ended, cut off or dropped
    QObject context;              // where the library threads' notices are delivered
    // speech-dispatcher's calls wait on it (starting it, too), so they run on a thread of their
    // own, started with the first speech and left to end by itself.
    std::shared_ptr<SpeechQueue> speech;
};

namespace {

// The one speaking feedback, which speech-dispatcher's callbacks (no user data) reach. A
// callback holds the lock while it reaches the feedback, and the feedback takes it to leave, so
// no callback is still reaching one that is being destroyed.
std::atomic<DesktopFeedback::Impl*> speaker{nullptr};
std::mutex speakerLock;

// One speech fewer going on; once none is, the owner is told on the main thread.
void speechOver()
{
    const std::lock_guard<std::mutex> held(speakerLock);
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

void speechEnded(size_t, size_t, SPDNotificationType)
{
    speechOver();
}

// The speech thread: connects on its first speech (starting the user's speech-dispatcher when
// none runs), then says each newest speech, cutting off the one going on.
void speakOnThread(std::shared_ptr<SpeechQueue> queue)
{
    SPDConnection* speech = nullptr;
    bool tried = false;
    QByteArray defaultLanguage; // the user's own, which a speech without a voice speaks in
    for (;;) {
        Feedback::SpeakRequest request;
        {
            std::unique_lock<std::mutex> held(queue->lock);
            queue->changed.wait(held, [&] { return queue->closing || queue->next; });
            if (queue->closing)
                break;
            request = *std::exchange(queue->next, std::nullopt);
        }
        if (!tried) {
            tried = true;
            char* error = nullptr;
            speech = spd_open2("merrowby", "feedback", nullptr, SPD_MODE_THREADED, nullptr, 1, &error);
            free(error);
            if (speech) {
                speech->callback_end = &speechEnded;
                speech->callback_cancel = &speechEnded;
                // A server that took the connection but doesn't answer fails these; libspeechd
                // crashes reading a reply string it never got, so nothing else is asked of it.
                if (spd_set_notification_on(speech, SPD_END) < 0 || spd_set_notification_on(speech, SPD_CANCEL) < 0) {
                    spd_close(speech);
                    speech = nullptr;
                }
            }
            if (speech) {
                if (char* language = spd_get_language(speech)) {
                    defaultLanguage = language;
                    free(language);
                }
            }
        }
        if (!speech) {
            speechOver();
            continue;
        }
        // A new speech interrupts the one going on.
        spd_cancel(speech);
        // A language without a voice of its own falls back to speech-dispatcher's default voice.
        const QByteArray language = request.voice ? request.voice->toUtf8() : defaultLanguage;
        if (!language.isEmpty())
            spd_set_language(speech, language.constData());
        spd_set_voice_rate(speech, DesktopFeedback::speechRate(request.rate));
        if (spd_say(speech, SPD_TEXT, request.text.toUtf8().constData()) < 0)
            speechOver();
    }
    if (speech)
        spd_close(speech);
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
    {
        const std::lock_guard<std::mutex> held(speakerLock);
        Impl* self = m_impl.get();
        speaker.compare_exchange_strong(self, nullptr);
    }
    // The speech thread closes its connection and ends by itself; nothing waits for it.
    if (m_impl->speech) {
        const std::lock_guard<std::mutex> held(m_impl->speech->lock);
        m_impl->speech->closing = true;
        m_impl->speech->changed.notify_one();
    }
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
    if (!m_impl->speech) {
        m_impl->speech = std::make_shared<SpeechQueue>();
        const std::lock_guard<std::mutex> held(speakerLock);
        speaker.store(m_impl.get());
        std::thread(&speakOnThread, m_impl->speech).detach();
    }
    // Handed over and not waited for; one still waiting is dropped, as it would be cut off.
    {
        const std::lock_guard<std::mutex> held(m_impl->speech->lock);
        if (!m_impl->speech->next)
            m_impl->speaking.fetch_add(1);
        m_impl->speech->next = std::move(request);
        m_impl->speech->changed.notify_one();
    }
    co_return;
}

} // namespace merrowby
