#include "core/pipes/FeedText.h"
#include "tests/core/TestPython.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace merrowby {

// A value in a failed expectation as its JSON text.
static void PrintTo(const JSONValue& value, std::ostream* out)
{
    *out << value.encoded().toStdString();
}

namespace {

JSONValue item(const char* title, const char* link, JSONValue date, const char* summary, const char* id)
{
    return JSONValue{{"title", title}, {"link", link}, {"date", std::move(date)}, {"summary", summary}, {"id", id}};
}

JSONValue rss(const QString& items)
{
    return FeedText::parse(QStringLiteral("<rss version=\"2.0\"><channel><title>C</title>") + items
                           + QStringLiteral("</channel></rss>"));
}

// Letters written as e and a combining accent: two code units, one character each.
QString decomposed(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("e\u0301");
    return text;
}

QString items(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("<item><title>%1</title></item>").arg(i);
    return text;
}

} // namespace

TEST(FeedText, RecognisesFeedsAndNothingElse)
{
    struct Case {
        const char* what;
        QString text;
        JSONValue expected;
    };
    const Case cases[] = {
        {"channel without items", "<rss><channel><title>C</title></channel></rss>", JSONValue(JSONArray())},
        {"html page", "<!DOCTYPE html><html><head><title>A</title></head><body><p>x</p></body></html>", JSONValue()},
        {"plain word", "hello", JSONValue()},
        {"empty", "", JSONValue()},
        {"json that is no feed", "{\"a\": 1}", JSONValue()},
        {"json feed without the marker", "{\"version\": \"1\", \"items\": []}", JSONValue()},
        {"json feed whose items is an object", "{\"version\": \"https://jsonfeed.org/version/1.1\", \"items\": {}}",
         JSONValue()},
        {"malformed json", "{\"version\": ", JSONValue()},
        {"bare item", "<item><title> A </title></item>", JSONValue::array({item("A", "", JSONValue(), "", "")})},
        {"rdf", "<rdf:RDF xmlns:rdf=\"x\"><item><link>\n http://a/ \n</link></item></rdf:RDF>",
         JSONValue::array({item("", "http://a/", JSONValue(), "", "")})},
        // An item cut off by the end of the text is lost; the ones completed before stay.
        {"broken off", "<rss><channel><item><title>A</title></item><item><title>B",
         JSONValue::array({item("A", "", JSONValue(), "", "")})},
        {"malformed before any feed element", "<x><y></x>", JSONValue()},
        {"leading blank lines", "\n\n  <rss><channel><item/></channel></rss>",
         JSONValue::array({item("", "", JSONValue(), "", "")})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FeedText::parse(c.text), c.expected);
    }
    // The text is read as UTF-8 whatever encoding its declaration names.
    const QByteArray declared = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><rss><channel><item><title>caf\xC3\xA9"
                                "</title></item></channel></rss>";
    EXPECT_EQ(FeedText::parse(QByteArrayView(declared)),
              JSONValue::array({item("caf\u00e9", "", JSONValue(), "", "")}));
    // A byte order mark is passed over, in bytes and in text alike.
    const QByteArray withMark = "\xEF\xBB\xBF<rss><channel><item><title>A</title></item></channel></rss>";
    EXPECT_EQ(FeedText::parse(QByteArrayView(withMark)), JSONValue::array({item("A", "", JSONValue(), "", "")}));
    EXPECT_EQ(FeedText::parse(QString::fromUtf8(withMark)), FeedText::parse(QByteArrayView(withMark)));
    EXPECT_EQ(FeedText::parse(QStringLiteral("\uFEFF{\"version\":\"https://jsonfeed.org/version/1\",\"items\":[]}")),
              JSONValue(JSONArray()));
}

TEST(FeedText, KeepsTheFirstTwoHundredItems)
{
    const JSONValue read = rss(items(250));
    ASSERT_TRUE(read.isArray());
    ASSERT_EQ(read.arrayValue()->size(), 200u);
    EXPECT_EQ(read.arrayValue()->front()["title"], "0");
    EXPECT_EQ(read.arrayValue()->back()["title"], "199");

    QString jsonItems;
    for (int i = 0; i < 250; ++i)
        jsonItems += QStringLiteral("%1{\"id\": %2}").arg(i ? "," : "").arg(i);
    const JSONValue json =
        FeedText::parse(QStringLiteral("{\"version\": \"https://jsonfeed.org/version/1.1\", \"items\": [") + jsonItems
                        + QStringLiteral("]}"));
    ASSERT_TRUE(json.isArray());
    ASSERT_EQ(json.arrayValue()->size(), 200u);
    EXPECT_EQ(json.arrayValue()->back()["id"], "199");
}

TEST(FeedText, ReadsTheMembersOfRssAndAtomItems)
{
    struct Case {
        const char* what;
        JSONValue read;
        JSONValue expected;
    };
    const auto atom = [](const char* entry) {
        return FeedText::parse(QStringLiteral("<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry>")
                               + QString::fromUtf8(entry) + QStringLiteral("</entry></feed>"));
    };
    const Case cases[] = {
        {"alternate after self",
         atom("<link rel=\"self\" href=\"http://a/self\"/><link rel=\"alternate\" href=\"http://a/page\"/>"),
         JSONValue::array({item("", "http://a/page", JSONValue(), "", "")})},
        {"link without rel", atom("<link href=\"http://a/\"/>"),
         JSONValue::array({item("", "http://a/", JSONValue(), "", "")})},
        {"only an enclosure", atom("<link rel=\"enclosure\" href=\"http://a/x.mp3\"/>"),
         JSONValue::array({item("", "", JSONValue(), "", "")})},
        {"updated", atom("<updated>2003-12-13T18:30:02Z</updated>"),
         JSONValue::array({item("", "", 1071340202, "", "")})},
        {"published wins over an earlier updated",
         atom("<updated>2003-12-13T18:30:02Z</updated><published>2003-12-13T08:29:29-04:00</published>"),
         JSONValue::array({item("", "", 1071318569, "", "")})},
        {"updated after published is passed over",
         atom("<published>2003-12-13T08:29:29-04:00</published><updated>2003-12-13T18:30:02Z</updated>"),
         JSONValue::array({item("", "", 1071318569, "", "")})},
        {"pubDate", rss("<item><pubDate>Tue, 10 Jun 2003 04:00:00 GMT</pubDate></item>"),
         JSONValue::array({item("", "", 1055217600, "", "")})},
        {"unreadable date", rss("<item><pubDate>sometime soon</pubDate></item>"),
         JSONValue::array({item("", "", JSONValue(), "", "")})},
        {"guid with line breaks", rss("<item><guid isPermaLink=\"false\">\n  abc-1\n</guid></item>"),
         JSONValue::array({item("", "", JSONValue(), "", "abc-1")})},
        {"content:encoded after a description with text",
         rss("<item><description>first</description><content:encoded>second</content:encoded></item>"),
         JSONValue::array({item("", "", JSONValue(), "first", "")})},
        {"content:encoded after an empty description",
         rss("<item><description></description><content:encoded><![CDATA[<p>second</p>]]></content:encoded></item>"),
         JSONValue::array({item("", "", JSONValue(), "second", "")})},
        {"markup nested in a description", rss("<item><description>a <b>bold</b> word</description></item>"),
         JSONValue::array({item("", "", JSONValue(), "a bold word", "")})},
        {"a later title replaces the first; references in titles",
         rss("<item><title>old</title><title>Tom &amp;amp; Jerry\n  &#233;t&#xE9;</title></item>"),
         JSONValue::array({item("Tom & Jerry été", "", JSONValue(), "", "")})},
        {"the first link text wins", rss("<item><link>http://a/1</link><link>http://a/2</link></item>"),
         JSONValue::array({item("", "http://a/1", JSONValue(), "", "")})},
        {"a nested element named like a member is part of its parent",
         rss("<item><source><title>outer</title></source><title>T</title></item>"),
         JSONValue::array({item("T", "", JSONValue(), "", "")})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.read, c.expected);
    }
}

TEST(FeedText, ReadsJsonFeedItems)
{
    const JSONValue read = FeedText::parse(QStringLiteral(R"({
        "version": "https://jsonfeed.org/version/1.1", "title": "F",
        "items": [
            {"id": 7, "url": "https://a/1", "title": "  Two\n words ", "content_html": "<p>Hi</p>",
             "date_published": "2010-02-07T14:04:00-05:00"},
            {"id": "b", "external_url": "https://b/", "summary": "", "content_text": "ignored",
             "date_published": "not a date", "date_modified": "2010-02-07T14:04:00Z"},
            {"date_modified": 1265551440},
            "not an object"
        ]})"));
    EXPECT_EQ(read, JSONValue::array({
                        item("Two words", "https://a/1", 1265569440, "Hi", "7"),
                        item("", "https://b/", JSONValue(), "", "b"),
                        item("", "", 1265551440, "", ""),
                        item("", "", JSONValue(), "", ""),
                    }));
}

TEST(FeedText, CleansAndCutsSummaries)
{
    struct Case {
        const char* what;
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {"tags", "<p>One</p><p>two</p>", "One two"},
        {"escaped twice", "&lt;p&gt;Hi&lt;/p&gt;", "Hi"},
        {"no-break space", "a\u00A0b", "a b"},
        {"no-break space reference", "a&nbsp;&nbsp;b", "a b"},
        {"a lone opening bracket stays", "1 < 2 and 3", "1 < 2 and 3"},
        {"white space and line breaks", "  a\n\t b  \r\n", "a b"},
        {"exactly 500", QString(500, u'x'), QString(500, u'x')},
        {"600", QString(600, u'x'), QString(499, u'x') + u'\u2026'},
        // Characters, not code units: 500 accented letters written decomposed are whole.
        {"500 decomposed letters", decomposed(500), decomposed(500)},
        {"501 decomposed letters", decomposed(501), decomposed(499) + u'\u2026'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FeedText::summary(c.text), c.expected);
    }
    const JSONValue read =
        rss(QStringLiteral("<item><description>") + QString(600, u'y') + QStringLiteral("</description></item>"));
    EXPECT_EQ(read.arrayValue()->front()["summary"], QString(499, u'y') + u'\u2026');
}

TEST(FeedText, ReadsTheDatesOfInternetMessages)
{
    struct Case {
        const char* text;
        std::optional<Instant> expected;
    };
    const Case cases[] = {
        {"Tue, 10 Jun 2003 04:00:00 GMT", 1055217600},
        {"Tue, 10 Jun 2003 04:00:00 +0200", 1055210400},
        {"10 Jun 2003 04:00:00 -0130", 1055223000},
        {"10 Jun 2003 04:00:00 UTC", 1055217600},
        {"tue, 3 jun 2003 09:39 EDT", 1054647540},
        {"tue, 10 jun 2003 04:00:00 gmt", 1055217600},
        {"Tue, 3 Jun 2003 09:39 edt", 1054647540},
        {"Tue, 10 Jun 2003 04:00:00 Utc+2", 1055210400},
        {"Tue, 10 Jun 2003 04:00:00 ut", 1055217600},
        {"Tue, 10 Jun 2003 04:00 +0000", 1055217600},
        {"Tue, 10 Jun 2003", 1055203200},
        {"Tue, 10 Jun 2003 04:00:00 GMT+2", 1055210400},
        {"  2003-06-10T04:00:00Z \n", 1055217600},
        {"1055217600", 1055217600},
        {"Tue, 10 Jun 2003 04:00:00 GMT extra", std::nullopt},
        {"Tue, 31 Jun 2003 04:00:00 GMT", std::nullopt},
        {"Tue, 10 Jun 2003 24:00:00 GMT", std::nullopt},
        {"Tuesday, 10 June 2003", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FeedText::date(QString::fromUtf8(c.text)), c.expected);
    }
}

TEST(FeedText, NamesAreComparedByTheirLastPiece)
{
    EXPECT_EQ(FeedText::localName(u"content:encoded"), u"encoded");
    EXPECT_EQ(FeedText::localName(u"a::b:"), u"b");
    EXPECT_EQ(FeedText::localName(u"title"), u"title");
    EXPECT_EQ(FeedText::localName(u":::"), u":::");
    EXPECT_EQ(FeedText::localName(u""), u"");
    // Case counts: an upper-case ITEM is no item.
    EXPECT_EQ(FeedText::parse(QStringLiteral("<ITEM><title>A</title></ITEM>")), JSONValue());
}

// Entities a document declares itself could expand a few bytes into gigabytes; a document type
// that declares anything is refused, and nothing outside the document is read.
TEST(FeedText, RefusesDeclaredEntities)
{
    const QString laughs = QStringLiteral(
        "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
        "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
        "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">]>"
        "<rss><channel><item><title>&h;</title></item></channel></rss>");
    EXPECT_EQ(FeedText::parse(laughs), JSONValue());
    const QString outside = QStringLiteral("<!DOCTYPE rss [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                                           "<rss><channel><item><title>&x;</title></item></channel></rss>");
    EXPECT_EQ(FeedText::parse(outside), JSONValue());
    // An undeclared entity ends the reading where it stands.
    EXPECT_EQ(rss(QStringLiteral("<item><title>A</title></item><item><title>&nbsp;</title></item>")),
              JSONValue::array({item("A", "", JSONValue(), "", "")}));
    // The document type of old RSS, naming its DTD only, is passed over.
    EXPECT_EQ(FeedText::parse(QStringLiteral(
                  "<!DOCTYPE rss PUBLIC \"-//Netscape Communications//DTD RSS 0.91//EN\" "
                  "\"http://my.netscape.com/publish/formats/rss-0.91.dtd\"><rss><channel><item><title>A</title>"
                  "</item></channel></rss>")),
              JSONValue::array({item("A", "", JSONValue(), "", "")}));
    // A document type with an empty internal subset declares nothing; a "[" inside a quoted id
    // opens no subset.
    EXPECT_EQ(FeedText::parse(QStringLiteral("<!DOCTYPE rss [ ]><rss><channel><item><title>A</title></item>"
                                             "</channel></rss>")),
              JSONValue::array({item("A", "", JSONValue(), "", "")}));
    EXPECT_EQ(FeedText::parse(QStringLiteral("<!DOCTYPE rss PUBLIC \"-//x//EN\" \"http://example.com/a[1].dtd\">"
                                             "<rss><channel><item><title>A</title></item></channel></rss>")),
              JSONValue::array({item("A", "", JSONValue(), "", "")}));
}

// Where the document names an outside DTD and isn't standalone, an entity it doesn't declare may
// be declared there, so it is no fault of form: reading goes on, and the reference is kept as
// text (titles and summaries then decode the HTML ones they know; a title's no-break space
// collapses to a space).
TEST(FeedText, ReadsPastEntitiesAnOutsideDtdMayDeclare)
{
    const QString doctype = QStringLiteral("<!DOCTYPE rss PUBLIC \"-//Netscape Communications//DTD RSS 0.91//EN\" "
                                           "\"http://my.netscape.com/publish/formats/rss-0.91.dtd\">");
    const QString body =
        QStringLiteral("<rss version=\"0.91\"><channel><title>C</title><item><title>A</title></item>"
                       "<item><title>B&nbsp;C</title><link>http://example.com/?a&eacute;</link>"
                       "<description>x&eacute;y</description></item><item><title>D</title></item></channel></rss>");
    EXPECT_EQ(FeedText::parse(doctype + body),
              JSONValue::array({
                  item("A", "", JSONValue(), "", ""),
                  item("B C", "http://example.com/?a&eacute;", JSONValue(), "x&eacute;y", ""),
                  item("D", "", JSONValue(), "", ""),
              }));
    // A standalone document declares all it uses: there the undeclared entity ends the reading.
    EXPECT_EQ(FeedText::parse(QStringLiteral("<?xml version=\"1.0\" standalone=\"yes\"?>") + doctype + body),
              JSONValue::array({item("A", "", JSONValue(), "", "")}));
}

// Very large and very deep documents are read within a bounded time and give a small result.
TEST(FeedText, LargeAndDeepDocumentsStaySmall)
{
    // 50 MB: one item whose description is all of it, then many items.
    QByteArray big = "<rss><channel><item><title>A</title><description>";
    big.append(QByteArray(25 * 1000 * 1000, 'x'));
    big.append("</description></item>");
    const QByteArray one = "<item><title>t</title><description>some words</description></item>";
    while (big.size() < 50 * 1000 * 1000)
        big.append(one);
    big.append("</channel></rss>");
    const JSONValue read = FeedText::parse(QByteArrayView(big));
    ASSERT_TRUE(read.isArray());
    EXPECT_EQ(read.arrayValue()->size(), 200u);
    EXPECT_EQ(read.arrayValue()->front()["summary"].stringValue()->size(), 500);

    QByteArray deep = "<rss><channel><item>";
    for (int i = 0; i < 200000; ++i)
        deep.append("<a>");
    deep.append("x");
    for (int i = 0; i < 200000; ++i)
        deep.append("</a>");
    deep.append("</item></channel></rss>");
    EXPECT_EQ(FeedText::parse(QByteArrayView(deep)), JSONValue::array({item("", "", JSONValue(), "", "")}));

    QByteArray deepJSON = "{\"version\":\"https://jsonfeed.org/version/1\",\"items\":[";
    deepJSON.append(QByteArray(100000, '['));
    EXPECT_EQ(FeedText::parse(QByteArrayView(deepJSON)), JSONValue());
}

} // namespace merrowby

namespace merrowby {

namespace {

// feedparser's reading of the same files, put in the shape of the items here: a link taken from
// a permalink guid is no link, markup is taken out of summaries and white space collapsed.
constexpr const char* feedparserOracle = R"PY(
import calendar, html, json, re, sys
import feedparser
def plain(text):
    text = html.unescape(re.sub(r'<[^>]*>', ' ', text or ''))
    return ' '.join(text.split())
out = []
for path in json.load(sys.stdin):
    entries = []
    for e in feedparser.parse(open(path, 'rb').read()).entries:
        t = e.get('published_parsed') or e.get('updated_parsed')
        entries.append({'title': ' '.join((e.get('title') or '').split()),
                        'link': '' if e.get('guidislink') else e.get('link', ''),
                        'id': e.get('id', ''), 'date': calendar.timegm(t) if t else None,
                        'summary': plain(e.get('summary'))})
    out.append(entries)
print(json.dumps(out))
)PY";

QString fixture(const char* name)
{
    return QStringLiteral(MERROWBY_SOURCE_DIR "/tests/core/pipes/feeds/") + QString::fromLatin1(name);
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(FeedText, ItemsAgreeWithFeedparser)
{
    const char* names[] = {"rss-2.0-sample.xml", "atom-rfc4287.xml", "mixed.xml"};
    QJsonArray paths;
    for (const char* name : names)
        paths.append(fixture(name));
    QByteArray printed;
    ASSERT_TRUE(
        TestPython::run(feedparserOracle, QJsonDocument(paths).toJson(QJsonDocument::Compact), "feedparser", printed));
    const std::optional<JSONValue> answers = JSONValue::parse(printed);
    ASSERT_TRUE(answers && answers->isArray());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const JSONValue ours = FeedText::parse(QByteArrayView(bytesOf(paths[i].toString())));
        const JSONValue& theirs = (*answers->arrayValue())[size_t(i)];
        ASSERT_TRUE(ours.isArray());
        ASSERT_EQ(ours.arrayValue()->size(), theirs.arrayValue()->size());
        EXPECT_FALSE(ours.arrayValue()->empty());
        for (size_t n = 0; n < ours.arrayValue()->size(); ++n) {
            SCOPED_TRACE(n);
            const JSONValue& item = (*ours.arrayValue())[n];
            for (const char* member : {"title", "link", "id", "date", "summary"}) {
                SCOPED_TRACE(member);
                EXPECT_EQ(item[member].encoded().toStdString(),
                          (*theirs.arrayValue())[n][member].encoded().toStdString());
            }
        }
    }
}

// The samples of the JSON Feed format, which feedparser does not read.
TEST(FeedText, ReadsTheJsonFeedSample)
{
    EXPECT_EQ(FeedText::parse(QByteArrayView(bytesOf(fixture("jsonfeed-sample.json")))),
              JSONValue::array({
                  item("", "https://example.org/second-item", JSONValue(), "This is a second item.", "2"),
                  item("Initial post", "https://example.org/initial-post", 1265569440, "Hello, world!", "1"),
              }));
}

} // namespace merrowby
