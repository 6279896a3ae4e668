// Reading a 2 MiB RSS 2.0 feed (a thousand items of escaped HTML descriptions, CDATA content,
// internet-message dates and guids) into its items, against feedparser on the same bytes (the
// yardstick: faster than feedparser). In process, and once in a process of its own for a
// whole-process timing: MERROWBY_FEED_FILE=/tmp/feed.xml makes the bench write the feed there
// (when missing) and read that file, which bench/compare/feeds.py hands to feedparser:
//   MERROWBY_FEED_FILE=/tmp/feed.xml feeds_bench --benchmark_filter=OneFeed
//   python3 bench/compare/feeds.py /tmp/feed.xml
// Real time; read the medians.

#include "core/pipes/FeedText.h"

#include <QFile>
#include <benchmark/benchmark.h>

namespace merrowby {

namespace {

constexpr qsizetype feedBytes = 2 * 1024 * 1024;

QByteArray rssFeed()
{
    QByteArray feed = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "<rss version=\"2.0\" xmlns:content=\"http://purl.org/rss/1.0/modules/content/\">\n"
                      "<channel><title>Bench News</title><link>https://example.org/</link>"
                      "<description>A feed of many items</description>\n";
    static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; feed.size() < feedBytes - 4096; ++i) {
        QByteArray item = "<item>\n<title>Item " + QByteArray::number(i) + ": caf\xC3\xA9 &amp; market news</title>\n";
        item += "<link>https://example.org/news/" + QByteArray::number(i) + "</link>\n";
        item += "<description>";
        for (int p = 0; p < 6; ++p)
            item += "&lt;p&gt;Paragraph " + QByteArray::number(p)
                    + " of the story, with &lt;a href=\"https://example.org/\"&gt;a link&lt;/a&gt; and "
                      "&lt;em&gt;some emphasis&lt;/em&gt;&amp;nbsp;in it.&lt;/p&gt;\n";
        item += "</description>\n<content:encoded><![CDATA[";
        for (int p = 0; p < 4; ++p)
            item += "<p>Fuller text " + QByteArray::number(p) + " of the story, <b>bold</b> and plain.</p>\n";
        item += "]]></content:encoded>\n";
        item += QByteArray("<pubDate>") + days[i % 7] + ", " + QByteArray::number(1 + i % 28) + " " + months[i % 12]
                + " 2024 " + QByteArray::number(10 + i % 14) + ":" + QByteArray::number(10 + i % 50)
                + ":00 +0000</pubDate>\n";
        item += "<guid isPermaLink=\"false\">urn:bench:" + QByteArray::number(i) + "</guid>\n</item>\n";
        feed += item;
    }
    feed += "</channel></rss>\n";
    return feed;
}

const QByteArray& feed()
{
    static const QByteArray bytes = [] {
        const QString path = qEnvironmentVariable("MERROWBY_FEED_FILE");
        if (path.isEmpty())
            return rssFeed();
        QFile file(path);
        if (!file.exists() && file.open(QIODevice::WriteOnly))
            file.write(rssFeed());
        file.close();
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return bytes;
}

bool read()
{
    const JSONValue items = FeedText::parse(QByteArrayView(feed()));
    return items.isArray() && items.arrayValue()->size() == size_t(FeedText::maxItems);
}

void BM_ReadFeed(benchmark::State& state)
{
    for (auto _ : state) {
        if (!read())
            return state.SkipWithError("the feed didn't give its 200 items");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * feed().size());
}
BENCHMARK(BM_ReadFeed)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

// One reading in a process of its own, for a whole-process timing against feedparser.
void BM_OneFeed(benchmark::State& state)
{
    for (auto _ : state) {
        if (!read())
            return state.SkipWithError("the feed didn't give its 200 items");
    }
}
BENCHMARK(BM_OneFeed)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace merrowby
