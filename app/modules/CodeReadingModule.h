#pragma once

// The code reading module's interface: zxing-cpp.

#include "app/modules/Module.h"

#include <QImage>
#include <QString>

#include <tuple>
#include <vector>

namespace merrowby {

class CodeReadingModule : public Module {
public:
    static constexpr const char* module = "codereading";
    static constexpr int version = 1;

    // The codes the reader finds in a picture (read in grey), of every format it knows: the reader's format name
    // ("QRCode", "EAN-13", …; a UPC-A code reads as the EAN-13 code it is part of, its leading zero included), the text
    // and the vertical middle of its place (pixels from the top). Matrix codes come first, read in one pass, then the
    // bar codes one at a time.
    virtual std::vector<std::tuple<QString, QString, double>> find(const QImage& grey) = 0;
};

} // namespace merrowby
