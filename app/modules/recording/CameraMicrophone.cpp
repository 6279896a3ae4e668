// The microphone beside a camera recording: the sound server's default input through a pipeline
// of its own (pulsesrc into AAC, avenc_aac else voaacenc, in an MP4 file) on a monotonic system
// clock, keeping what was captured from its start to its stop. Its probe notes the times on the
// streaming thread; its bus is read on the main thread.

#include "app/modules/recording/GstTimes_p.h"
#include "app/modules/recording/Recording_p.h"

#include <QFile>
#include <QTimer>

#include <atomic>
#include <thread>
#include <utility>

namespace merrowby {

namespace {

constexpr int pollMs = 50;

// The running times the sound's probe reads on the streaming thread.
struct Opening {
    std::atomic<GstClockTime> from = GST_CLOCK_TIME_NONE;  // the start
    std::atomic<GstClockTime> until = GST_CLOCK_TIME_NONE; // the stop
    std::atomic<GstClockTime> first = GST_CLOCK_TIME_NONE; // the capture of the first sound kept
};

// Keeps the sound captured from the start to the stop, and notes when the first of it was.
GstPadProbeReturn keepSound(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    Opening* opening = static_cast<std::shared_ptr<Opening>*>(data)->get();
    const GstClockTime from = opening->from;
    const GstClockTime until = opening->until;
    const GstClockTime at = GstTimes::capturedAt(pad, GST_PAD_PROBE_INFO_BUFFER(info));
    if (from == GST_CLOCK_TIME_NONE || at == GST_CLOCK_TIME_NONE || at < from
        || (until != GST_CLOCK_TIME_NONE && at > until))
        return GST_PAD_PROBE_DROP;
    if (opening->first == GST_CLOCK_TIME_NONE)
        opening->first = at;
    return GST_PAD_PROBE_OK;
}

std::optional<QString> aacEncoder()
{
    for (const char* name : {"avenc_aac", "voaacenc"})
        if (GstElementFactory* factory = gst_element_factory_find(name)) {
            gst_object_unref(factory);
            return QString::fromLatin1(name);
        }
    return std::nullopt;
}

class Microphone : public RecordingModule::CameraMicrophone {
public:
    explicit Microphone(QString path) : m_path(std::move(path)), m_opening(std::make_shared<Opening>())
    {
        m_poll.setInterval(pollMs);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { drain(); });
    }

    ~Microphone() override
    {
        // Stopped on a thread of its own: a source the sound server gives nothing can hold its
        // pipeline's stop, and the window never waits on the microphone. The probe keeps its times.
        if (GstElement* pipeline = std::exchange(m_pipeline, nullptr))
            std::thread([pipeline] {
                gst_element_set_state(pipeline, GST_STATE_NULL);
                gst_object_unref(pipeline);
            }).detach();
    }

    bool start() override
    {
        if (m_pipeline || !gst_init_check(nullptr, nullptr, nullptr))
            return false;
        const std::optional<QString> encoder = aacEncoder();
        if (!encoder)
            return false;
        // The server's default input of this moment, as the microphone's own recordings take it.
        const QString description =
            QStringLiteral("pulsesrc name=microphone ! queue name=heard ! audioconvert ! audioresample"
                           " ! audio/x-raw,rate=48000 ! %1 ! queue ! mp4mux"
                           " ! filesink name=sink")
                .arg(*encoder);
        GError* error = nullptr;
        m_pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
        if (error) {
            g_error_free(error);
            if (m_pipeline)
                gst_object_unref(m_pipeline);
            m_pipeline = nullptr;
            return false;
        }
        if (!m_pipeline)
            return false;
        GstElement* sink = gst_bin_get_by_name(GST_BIN(m_pipeline), "sink");
        g_object_set(sink, "location", QFile::encodeName(m_path).constData(), nullptr);
        gst_object_unref(sink);
        GstElement* microphone = gst_bin_get_by_name(GST_BIN(m_pipeline), "microphone");
        GstPad* pad = gst_element_get_static_pad(microphone, "src");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, keepSound, new std::shared_ptr<Opening>(m_opening),
                          [](gpointer data) { delete static_cast<std::shared_ptr<Opening>*>(data); });
        gst_object_unref(pad);
        gst_object_unref(microphone);
        // A system clock rather than the source's, which stands still while the source gives
        // nothing: the start and the stop are read on it. Monotonic, as the picture's start is read.
        GstClock* clock =
            GST_CLOCK(g_object_new(GST_TYPE_SYSTEM_CLOCK, "clock-type", GST_CLOCK_TYPE_MONOTONIC, nullptr));
        gst_object_ref_sink(clock);
        gst_pipeline_use_clock(GST_PIPELINE(m_pipeline), clock);
        gst_object_unref(clock);
        if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            m_failed = true;
            return false;
        }
        // A live source plays at once, so the clock runs from here; without it nothing is kept.
        m_opening->from = GstTimes::runningNow(m_pipeline);
        m_poll.start();
        return true;
    }

    void stop() override
    {
        if (!m_pipeline || isDone() || m_opening->until != GST_CLOCK_TIME_NONE)
            return;
        const GstClockTime now = GstTimes::runningNow(m_pipeline);
        m_opening->until = now == GST_CLOCK_TIME_NONE ? 0 : now;
        // The end goes in past the source: one that gives nothing holds its lock while it waits
        // for sound, and an end sent to it waits for ever.
        GstElement* heard = gst_bin_get_by_name(GST_BIN(m_pipeline), "heard");
        GstPad* pad = gst_element_get_static_pad(heard, "sink");
        gst_pad_send_event(pad, gst_event_new_eos());
        gst_object_unref(pad);
        gst_object_unref(heard);
    }

    bool isDone() const override { return m_ended || m_failed; }
    bool heard() const override { return m_ended && !m_failed && m_opening->first != GST_CLOCK_TIME_NONE; }

    qint64 heardAt() const override
    {
        const GstClockTime first = m_opening->first;
        if (!m_pipeline || first == GST_CLOCK_TIME_NONE)
            return -1;
        // Running time counts on the pipeline's clock from its base time.
        return qint64(first + gst_element_get_base_time(m_pipeline));
    }

private:
    void drain()
    {
        GstBus* bus = gst_element_get_bus(m_pipeline);
        while (GstMessage* message = gst_bus_pop(bus)) {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
                m_failed = true;
            else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS)
                m_ended = true;
            gst_message_unref(message);
        }
        gst_object_unref(bus);
        if (isDone())
            m_poll.stop();
    }

    QString m_path;
    GstElement* m_pipeline = nullptr;
    QTimer m_poll;
    std::shared_ptr<Opening> m_opening;
    bool m_ended = false;
    bool m_failed = false;
};

} // namespace

std::unique_ptr<RecordingModule::CameraMicrophone> Recording::cameraMicrophone(const QString& file)
{
    return std::make_unique<Microphone>(file);
}

} // namespace merrowby
