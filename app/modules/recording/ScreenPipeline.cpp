// The screen recorder's pipeline: the frames' masks, the gates that keep the file to the
// recording's own times, and its bus read on the main thread.

#include "app/modules/recording/GstTimes_p.h"
#include "app/modules/recording/Recording_p.h"

#include <QFile>

#include <atomic>
#include <cstring>
#include <mutex>

namespace merrowby {

namespace {

QString errorText(GstMessage* message)
{
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    const QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("the recorder failed");
    if (error)
        g_error_free(error);
    return text;
}

// What the frames' probe reads: the rectangles to black out, in the frame's own pixels.
struct MaskState {
    std::mutex lock;
    QList<QRect> rects;
};

// Blacks the rectangles out of a BGRx frame.
void blackOut(GstBuffer* buffer, int width, int height, const QList<QRect>& rects)
{
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE))
        return;
    const qsizetype stride = width * 4;
    if (qsizetype(map.size) >= stride * height) {
        const QRect frame(0, 0, width, height);
        for (const QRect& rect : rects) {
            const QRect cut = rect.intersected(frame);
            for (int row = cut.top(); row <= cut.bottom(); ++row)
                std::memset(map.data + row * stride + cut.left() * 4, 0, size_t(cut.width()) * 4);
        }
    }
    gst_buffer_unmap(buffer, &map);
}

GstPadProbeReturn maskFrame(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    auto* masks = static_cast<MaskState*>(data);
    QList<QRect> rects;
    {
        std::lock_guard guard(masks->lock);
        rects = masks->rects;
    }
    if (rects.isEmpty())
        return GST_PAD_PROBE_OK;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        return GST_PAD_PROBE_OK;
    int width = 0, height = 0;
    const GstStructure* structure = gst_caps_get_structure(caps, 0);
    gst_structure_get_int(structure, "width", &width);
    gst_structure_get_int(structure, "height", &height);
    gst_caps_unref(caps);
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    blackOut(buffer, width, height, rects);
    return GST_PAD_PROBE_OK;
}

// The frames and sound that reach the file: those captured from the moment the first encoded
// frame came out of the encoder (when the start answers) to the stop. Frames captured earlier may
// still be queued before a slow encoder then; they are dropped, and the first frame captured from
// that moment on is made a key frame, so the file begins there. At the stop, what was captured
// after it is dropped while the queue drains.
struct Opening {
    std::atomic<GstClockTime> warm = GST_CLOCK_TIME_NONE;  // running time the start answers at
    std::atomic<GstClockTime> from = GST_CLOCK_TIME_NONE;  // capture time of the file's first frame
    std::atomic<GstClockTime> until = GST_CLOCK_TIME_NONE; // the stop's running time
};

// Asks the encoder above the pad for a key frame at the first frame captured from `at` on.
void askKeyFrame(GstPad* pad, GstClockTime at)
{
    GstStructure* ask = gst_structure_new("GstForceKeyUnit", "running-time", G_TYPE_UINT64, at, "all-headers",
                                          G_TYPE_BOOLEAN, TRUE, "count", G_TYPE_UINT, 0u, nullptr);
    GstElement* parent = gst_pad_get_parent_element(pad);
    GstPad* sink = gst_element_get_static_pad(parent, "sink");
    gst_pad_push_event(sink, gst_event_new_custom(GST_EVENT_CUSTOM_UPSTREAM, ask));
    gst_object_unref(sink);
    gst_object_unref(parent);
}

GstPadProbeReturn videoGate(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    auto* opening = static_cast<Opening*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (opening->warm == GST_CLOCK_TIME_NONE) {
        GstElement* parent = gst_pad_get_parent_element(pad);
        const GstClockTime now = GstTimes::runningNow(parent);
        gst_object_unref(parent);
        opening->warm = now == GST_CLOCK_TIME_NONE ? 0 : now;
        askKeyFrame(pad, opening->warm);
        return GST_PAD_PROBE_DROP;
    }
    const GstClockTime at = GstTimes::capturedAt(pad, buffer);
    if (at == GST_CLOCK_TIME_NONE || (opening->until != GST_CLOCK_TIME_NONE && at > opening->until))
        return GST_PAD_PROBE_DROP;
    if (opening->from != GST_CLOCK_TIME_NONE)
        return GST_PAD_PROBE_OK;
    if (at < opening->warm || GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT))
        return GST_PAD_PROBE_DROP;
    opening->from = at;
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn soundGate(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    auto* opening = static_cast<Opening*>(data);
    const GstClockTime from = opening->from;
    const GstClockTime until = opening->until;
    const GstClockTime at = GstTimes::capturedAt(pad, GST_PAD_PROBE_INFO_BUFFER(info));
    const bool inside = from != GST_CLOCK_TIME_NONE && at != GST_CLOCK_TIME_NONE && at >= from
                        && (until == GST_CLOCK_TIME_NONE || at <= until);
    return inside ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
}

void probe(GstElement* pipeline, const char* element, GstPadProbeCallback callback, void* data)
{
    GstElement* found = gst_bin_get_by_name(GST_BIN(pipeline), element);
    if (!found)
        return;
    GstPad* pad = gst_element_get_static_pad(found, "src");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, callback, data, nullptr);
    gst_object_unref(pad);
    gst_object_unref(found);
}

// The file and the sound devices, set on the pipeline's elements by their names.
void setElements(GstElement* pipeline, const QString& file, const std::optional<QString>& microphone)
{
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    g_object_set(sink, "location", QFile::encodeName(file).constData(), nullptr);
    gst_object_unref(sink);
    if (microphone)
        if (GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "microphone")) {
            g_object_set(source, "device", microphone->toUtf8().constData(), nullptr);
            gst_object_unref(source);
        }
    if (GstElement* desktop = gst_bin_get_by_name(GST_BIN(pipeline), "desktop")) {
        g_object_set(desktop, "device", "@DEFAULT_MONITOR@", nullptr);
        gst_object_unref(desktop);
    }
}

class Screen : public RecordingModule::ScreenPipeline {
public:
    Screen(GstElement* pipeline, const QString& file, const std::optional<QString>& microphone, bool masked)
        : m_pipeline(pipeline)
    {
        setElements(m_pipeline, file, microphone);
        probe(m_pipeline, "first", videoGate, &m_opening);
        probe(m_pipeline, "sound", soundGate, &m_opening);
        if (masked)
            probe(m_pipeline, "screen", maskFrame, &m_masks);
    }

    ~Screen() override
    {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
    }

    void setMasks(QList<QRect> rects) override
    {
        std::lock_guard guard(m_masks.lock);
        m_masks.rects = std::move(rects);
    }

    void play() override { gst_element_set_state(m_pipeline, GST_STATE_PLAYING); }

    News drain() override
    {
        GstBus* bus = gst_element_get_bus(m_pipeline);
        while (GstMessage* message = gst_bus_pop(bus)) {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR && !m_news.error)
                m_news.error = errorText(message);
            else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS)
                m_news.ended = true;
            gst_message_unref(message);
        }
        gst_object_unref(bus);
        m_news.firstFrame = m_opening.warm != GST_CLOCK_TIME_NONE;
        return m_news;
    }

    void stopHere(bool end) override
    {
        m_opening.until = GstTimes::runningNow(m_pipeline);
        if (end)
            gst_element_send_event(m_pipeline, gst_event_new_eos());
    }

    void halt() override { gst_element_set_state(m_pipeline, GST_STATE_NULL); }

    bool finishNow(int milliseconds) override
    {
        stopHere(true);
        GstBus* bus = gst_element_get_bus(m_pipeline);
        GstMessage* message = gst_bus_timed_pop_filtered(bus, GstClockTime(milliseconds) * GST_MSECOND,
                                                         GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        const bool ended = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
        if (message)
            gst_message_unref(message);
        gst_object_unref(bus);
        halt();
        return ended;
    }

private:
    GstElement* m_pipeline;
    Opening m_opening;
    MaskState m_masks;
    News m_news;
};

} // namespace

bool Recording::hasElement(const QString& name)
{
    static const bool ready = gst_init_check(nullptr, nullptr, nullptr);
    if (!ready)
        return false;
    GstElementFactory* factory = gst_element_factory_find(name.toUtf8().constData());
    if (!factory)
        return false;
    gst_object_unref(factory);
    return true;
}

std::unique_ptr<RecordingModule::ScreenPipeline> Recording::screen(const QString& description, const QString& file,
                                                                   const std::optional<QString>& microphone,
                                                                   bool masked, QString& failure)
{
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (error || !pipeline) {
        failure = error ? QString::fromUtf8(error->message) : QStringLiteral("no pipeline");
        if (error)
            g_error_free(error);
        if (pipeline) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }
        return nullptr;
    }
    return std::make_unique<Screen>(pipeline, file, microphone, masked);
}

} // namespace merrowby

MERROWBY_MODULE(merrowby::Recording)
