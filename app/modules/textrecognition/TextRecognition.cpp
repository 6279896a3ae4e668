// The text recognition module: the process's one tesseract engine.

#include "app/modules/TextRecognitionModule.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <memory>
#include <mutex>

namespace merrowby {

namespace {

class TesseractReader final : public TextRecognitionModule {
public:
    bool read(const QImage& grey, std::vector<std::pair<QString, QRectF>>& lines, QString& problem) override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Loading the model takes longer than reading a screenful: the engine is kept.
        if (!m_api) {
            auto api = std::make_unique<tesseract::TessBaseAPI>();
            if (api->Init(nullptr, "eng") != 0) {
                problem = QStringLiteral("the English text model isn't installed");
                return false;
            }
            m_api = std::move(api);
        }
        m_api->SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
        if (m_api->Recognize(nullptr) != 0) {
            m_api->Clear();
            problem = QStringLiteral("the recogniser failed");
            return false;
        }
        std::unique_ptr<tesseract::ResultIterator> line(m_api->GetIterator());
        if (line) {
            do {
                const std::unique_ptr<char[]> utf8(line->GetUTF8Text(tesseract::RIL_TEXTLINE));
                int left = 0, top = 0, right = 0, bottom = 0;
                if (!utf8 || !line->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                    continue;
                const QString text = QString::fromUtf8(utf8.get()).simplified();
                if (!text.isEmpty())
                    lines.emplace_back(text, QRectF(left, top, right - left, bottom - top));
            } while (line->Next(tesseract::RIL_TEXTLINE));
        }
        m_api->Clear();
        return true;
    }

private:
    std::mutex m_mutex;
    std::unique_ptr<tesseract::TessBaseAPI> m_api;
};

} // namespace
} // namespace merrowby

MERROWBY_MODULE(merrowby::TesseractReader)
