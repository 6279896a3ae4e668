/*
 * Reads the lines of text in a picture and puts them in the order a person would read them. text()
 * runs pieces() on a thread of its own and hands the result back through a promise; readingOrder()
 * then sorts and joins the lines once the awaiting coroutine resumes. Failures thrown on the
 * worker thread travel through the same promise.
 */
#include "app/capture/TextReader.h"

#include "app/modules/Modules.h"
#include "app/modules/TextRecognitionModule.h"
#include "core/store/FileOps.h"

#include <QCoroFuture>
#include <QFuture>
#include <QImage>
#include <QImageReader>
#include <QPromise>

#include <algorithm>
#include <thread>

namespace merrowby {

namespace TextRecognition {

namespace {

const QString cannotReadText = QStringLiteral("Couldn't read text: ");

[[noreturn]] void cannotRead(const QString& why)
{
    throw CapabilityFailure(cannotReadText + why);
}

double middle(const QRectF& box)
{
    return box.top() + box.height() / 2;
}

} // namespace

QString readingOrder(std::vector<Piece> pieces)
{
    // Sorting by middle height makes rows start from the top down; the stable sort keeps the given
    // order for pieces at equal height.
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const Piece& a, const Piece& b) { return middle(a.box) < middle(b.box); });
    std::vector<std::vector<Piece>> rows;
    for (Piece& piece : pieces) {
        // Searches from the newest row back. Only a row's first piece is compared, so a slightly
        // slanted line can't make the row drift downwards as it grows.
        auto row = std::find_if(rows.rbegin(), rows.rend(), [&piece](const std::vector<Piece>& candidate) {
            const QRectF& first = candidate.front().box;
            const double overlap =
                std::min(first.bottom(), piece.box.bottom()) - std::max(first.top(), piece.box.top());
            // A first box from 10 to 30 and a piece from 18 to 34 overlap by 12, more than half of
            // the smaller height 16, so they share a row. A piece from 24 to 40 overlaps by 6 and
            // starts a new one.
            return overlap > std::min(first.height(), piece.box.height()) / 2;
        });
        if (row == rows.rend())
            rows.push_back({std::move(piece)});
        else
            row->push_back(std::move(piece));
    }
    QStringList lines;
    for (std::vector<Piece>& row : rows) {
        std::stable_sort(row.begin(), row.end(),
                         [](const Piece& a, const Piece& b) { return a.box.left() < b.box.left(); });
        QStringList texts;
        for (const Piece& piece : row)
            texts.append(piece.text);
        lines.append(texts.join(u' '));
    }
    return lines.join(u'\n');
}

std::vector<Piece> pieces(const QString& path)
{
    TextRecognitionModule& engine =
        Modules::require<TextRecognitionModule>(cannotReadText, QStringLiteral("text recognition"));
    QImageReader reader(path);
    QImage picture = reader.read();
    // A missing file and an undecodable one both end here, with the reader's own reason.
    if (picture.isNull())
        cannotRead(reader.errorString());
    std::vector<std::pair<QString, QRectF>> lines;
    QString problem;
    if (!engine.read(picture.convertToFormat(QImage::Format_Grayscale8), lines, problem))
        cannotRead(problem);
    std::vector<Piece> found;
    found.reserve(lines.size());
    for (auto& [text, box] : lines)
        found.push_back({std::move(text), box});
    return found;
}

QCoro::Task<QString> text(QString path)
{
    // Recognising a screenful takes about a second: it runs on a thread of its own, so the
    // caller's event loop goes on meanwhile.
    QPromise<std::vector<Piece>> promise;
    QFuture<std::vector<Piece>> read = promise.future();
    // The thread owns the promise and a copy of the path, so it can run on detached even if the
    // waiting coroutine is gone. The lambda is mutable because the promise is changed inside it.
    std::thread([promise = std::move(promise), path]() mutable {
        promise.start();
        try {
            promise.addResult(pieces(path));
        } catch (...) {
            // An exception leaving a thread's function would end the program; stored in the
            // promise, it is thrown again at the co_await in text().
            promise.setException(std::current_exception());
        }
        promise.finish();
    }).detach();
    co_return readingOrder(co_await read);
}

} // namespace TextRecognition
} // namespace merrowby
