// The feed reader on any bytes: it never fails, and what it gives stays within its bounds (null
// or at most 200 items, each of five members, a summary of at most 500 characters).

#include "core/pipes/FeedText.h"
#include "core/text/Unicode.h"

#include <cstdint>
#include <cstdlib>

using namespace merrowby;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const JSONValue read = FeedText::parse(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (read.isNull())
        return 0;
    const JSONArray* items = read.arrayValue();
    if (!items || qsizetype(items->size()) > FeedText::maxItems)
        std::abort();
    for (const JSONValue& item : *items) {
        const JSONObject* members = item.objectValue();
        if (!members || members->size() != 5)
            std::abort();
        const std::optional<QString> summary = item["summary"].stringValue();
        if (!summary || Unicode::graphemeCount(*summary) > FeedText::maxSummary)
            std::abort();
        const JSONValue date = item["date"];
        if (!date.isNull() && !date.isNumber())
            std::abort();
    }
    return 0;
}
