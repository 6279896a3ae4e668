#pragma once

// The pipeline times the recorders read: now on an element's clock, and when a buffer was
// captured, both as running times (from the element's base time).

#include <gst/gst.h>

namespace merrowby::GstTimes {

inline GstClockTime runningNow(GstElement* element)
{
    GstClock* clock = element ? gst_element_get_clock(element) : nullptr;
    if (!clock)
        return GST_CLOCK_TIME_NONE;
    const GstClockTime now = gst_clock_get_time(clock) - gst_element_get_base_time(element);
    gst_object_unref(clock);
    return now;
}

// The running time at which the buffer was captured, by the pad's segment.
inline GstClockTime capturedAt(GstPad* pad, GstBuffer* buffer)
{
    GstEvent* event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
    if (!event)
        return GST_CLOCK_TIME_NONE;
    const GstSegment* segment = nullptr;
    gst_event_parse_segment(event, &segment);
    const GstClockTime at = gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
    gst_event_unref(event);
    return at;
}

} // namespace merrowby::GstTimes
