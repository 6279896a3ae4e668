#pragma once

// The text of a picture, read by tesseract with its English model (one engine per process, in
// the text recognition module, opened on first use), in reading order: the lines' boxes in rows by vertical overlap,
// each row left to right.

#include <QCoroTask>
#include <QRectF>
#include <QString>

#include <vector>

namespace merrowby {

namespace TextRecognition {

// One recognised line and its box, in the picture's pixels (origin top left).
struct Piece {
    QString text;
    QRectF box;
};

// Rows top to bottom: a piece joins the most recently started row whose first piece overlaps
// it vertically by more than half the smaller height; each row is read left to right.
QString readingOrder(std::vector<Piece> pieces);
// The picture's lines, read by the process's one engine (made on first use and kept, as
// loading the model is most of a small read); "Couldn't read text: …" when the picture or
// the model can't be read, or without the module ("Couldn't read text: text recognition isn't
// installed", or "couldn't be opened").
std::vector<Piece> pieces(const QString& path);
// readingOrder(pieces(path)).
QCoro::Task<QString> text(QString path);

} // namespace TextRecognition
} // namespace merrowby
