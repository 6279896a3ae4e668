#pragma once

// The text recognition module's interface: tesseract with its English model.

#include "app/modules/Module.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <utility>
#include <vector>

namespace merrowby {

class TextRecognitionModule : public Module {
public:
    static constexpr const char* module = "textrecognition";
    static constexpr int version = 1;

    // The recognised lines of a greyscale (Format_Grayscale8) picture and their boxes, in the
    // picture's pixels, in the engine's order. One engine per process, made on the first call
    // and kept; calls from several threads take turns. False with `problem` ("the English text
    // model isn't installed", "the recogniser failed") when it can't read.
    virtual bool read(const QImage& grey, std::vector<std::pair<QString, QRectF>>& lines, QString& problem) = 0;
};

} // namespace merrowby
