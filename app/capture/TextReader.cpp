#include "app/capture/TextReader.h"

#include "core/store/FileOps.h"

#include <QCoroFuture>
#include <QFuture>
#include <QImage>
#include <QImageReader>
#include <QPromise>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>

namespace merrowby {

namespace TextRecognition {

namespace {

[[noreturn]] void cannotRead(const QString& why)
{
    throw CapabilityFailure(QStringLiteral("Couldn't read text: ") + why);
}

double middle(const QRectF& box)
{
    return box.top() + box.height() / 2;
}

// One engine per process: loading the model takes longer than reading a screenful.
class Engine {
public:
    std::vector<Piece> read(const QImage& picture)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_api) {
            auto api = std::make_unique<tesseract::TessBaseAPI>();
            if (api->Init(nullptr, "eng") != 0)
                cannotRead(QStringLiteral("the English text model isn't installed"));
            m_api = std::move(api);
        }
        m_api->SetImage(picture.constBits(), picture.width(), picture.height(), 1, int(picture.bytesPerLine()));
        if (m_api->Recognize(nullptr) != 0) {
            m_api->Clear();
            cannotRead(QStringLiteral("the recogniser failed"));
        }
        std::vector<Piece> found;
        std::unique_ptr<tesseract::ResultIterator> line(m_api->GetIterator());
        if (line) {
            do {
                const std::unique_ptr<char[]> utf8(line->GetUTF8Text(tesseract::RIL_TEXTLINE));
                int left = 0, top = 0, right = 0, bottom = 0;
                if (!utf8 || !line->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                    continue;
                const QString text = QString::fromUtf8(utf8.get()).simplified();
                if (!text.isEmpty())
                    found.push_back({text, QRectF(left, top, right - left, bottom - top)});
            } while (line->Next(tesseract::RIL_TEXTLINE));
        }
        m_api->Clear();
        return found;
    }

private:
    std::mutex m_mutex;
    std::unique_ptr<tesseract::TessBaseAPI> m_api;
};

Engine& engine()
{
    static Engine shared;
    return shared;
}

} // namespace

QString readingOrder(std::vector<Piece> pieces)
{
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const Piece& a, const Piece& b) { return middle(a.box) < middle(b.box); });
    std::vector<std::vector<Piece>> rows;
    for (Piece& piece : pieces) {
        auto row = std::find_if(rows.rbegin(), rows.rend(), [&piece](const std::vector<Piece>& candidate) {
            const QRectF& first = candidate.front().box;
            const double overlap =
                std::min(first.bottom(), piece.box.bottom()) - std::max(first.top(), piece.box.top());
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
    QImageReader reader(path);
    QImage picture = reader.read();
    if (picture.isNull())
        cannotRead(reader.errorString());
    return engine().read(picture.convertToFormat(QImage::Format_Grayscale8));
}

QCoro::Task<QString> text(QString path)
{
    // Recognising a screenful takes about a second: it runs on a thread of its own, so the
    // caller's event loop goes on meanwhile.
    QPromise<std::vector<Piece>> promise;
    QFuture<std::vector<Piece>> read = promise.future();
    std::thread([promise = std::move(promise), path]() mutable {
        promise.start();
        try {
            promise.addResult(pieces(path));
        } catch (...) {
            promise.setException(std::current_exception());
        }
        promise.finish();
    }).detach();
    co_return readingOrder(co_await read);
}

} // namespace TextRecognition
} // namespace merrowby
