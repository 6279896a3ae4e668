#pragma once

// WebP pictures decoded at the size they are shown at (over libwebp): a still picture straight
// into its shown size by the decoder's own scaling, an animation frame by frame, each frame
// scaled as it is decoded and drawn on the shown canvas where it belongs, over what is there or
// in its place, cleared after it shows when it asks to be. Internal to core/pictures.

#include "core/pictures/FrameSampling_p.h"

#include <QByteArray>

#include <memory>
#include <optional>

struct WebPDemuxer;

namespace merrowby::WebPFrames {

class Reader {
public:
    // Over the whole file's bytes, which must outlive the reader.
    explicit Reader(const QByteArray& bytes);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The canvas and the number of frames, read without decoding a pixel: none unless the bytes
    // are a whole WebP file.
    std::optional<FrameSampling::Layout> layout() const;
    // The frames `kept` asks for, each the canvas at `shown` once the frame is drawn. Stops at
    // the first frame that doesn't decode, keeping the frames made before it.
    void read(QSize shown, FrameSampling::Frames& kept) const;

private:
    WebPDemuxer* m_demuxer = nullptr;
};

} // namespace merrowby::WebPFrames
