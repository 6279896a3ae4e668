// The cron reader on any text: it never fails, and a schedule it reads has a sentence and at
// most five runs, each after now and each later than the one before.

#include "core/pipes/Formatters.h"

#include <cstdint>
#include <cstdlib>

using namespace merrowby;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte picks the zone, so the clocks' changes are reached too.
    static const QTimeZone zones[] = {QTimeZone::utc(), QTimeZone("America/New_York"), QTimeZone("Europe/Warsaw"),
                                      QTimeZone("Australia/Lord_Howe"), QTimeZone("Asia/Kathmandu")};
    if (size == 0)
        return 0;
    const QTimeZone& zone = zones[data[0] % std::size(zones)];
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1711846800, QTimeZone::utc()); // 2024-03-31 01:00 UTC
    const JSONValue read = Formatters::readCron(text, now, zone);
    if (read.isNull())
        return 0;
    if (!read["text"].isString() || read["text"].stringValue()->isEmpty())
        std::abort();
    const JSONArray* next = read["next"].arrayValue();
    if (!next || next->size() > 5)
        std::abort();
    double last = 1711846800;
    for (const JSONValue& run : *next) {
        const std::optional<double> at = run.numberValue();
        if (!at || *at <= last)
            std::abort();
        last = *at;
    }
    return 0;
}
