#pragma once

// A camera recording made into the step's MP4: ffprobe reads what the recording holds, ffmpeg
// writes the picture scaled into the quality's box (H.264), with the sound (AAC) only when it is
// kept, no metadata of the source, and the index at the front; ffprobe reads the result back.
// Both tools run with fixed arguments and no environment.

#include "core/services/CaptureService.h"

namespace merrowby::VideoExport {

// Fails with "The camera didn't return a video" for a source without a picture, "Couldn't
// prepare the video" when the tool can't start, and "Couldn't save the video: " and the tool's
// reason when the export fails (`output` then removed).
QCoro::Task<ExportedVideo> run(QString source, QString quality, bool sound, QString output);

} // namespace merrowby::VideoExport
