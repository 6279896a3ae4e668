// The feed reader: JSON Feed through the JSON reader, RSS, RDF and Atom through Qt's streaming
// XML reader, one pass over the document that keeps only the items it yields.

#include "core/pipes/FeedText.h"

#include "core/pipes/Formatters.h"
#include "core/text/Unicode.h"

#include <QXmlStreamReader>

#include <array>
#include <cmath>

namespace merrowby {

namespace FeedText {

namespace {

struct Entry {
    QString title;
    QString link;
    std::optional<Instant> date;
    QString summary;
    QString id;
};

// Split at any white space or line break, drop the empty pieces, join with single spaces.
QString collapsed(QStringView text)
{
    QString result;
    result.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && Unicode::isSpaceOrLineBreak(text[i].unicode()))
            ++i;
        const qsizetype start = i;
        while (i < n && !Unicode::isSpaceOrLineBreak(text[i].unicode()))
            ++i;
        if (i == start)
            break;
        if (!result.isEmpty())
            result.append(u' ');
        result.append(text.sliced(start, i - start));
    }
    return result;
}

// Every match of <[^>]*> replaced by one space. Once a "<" has no ">" after it, nothing
// further can match, so the scan is linear.
QString withoutTags(const QString& text)
{
    QString result;
    result.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype open = text.indexOf(u'<', i);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(u'>', open + 1);
        if (close < 0)
            break;
        result.append(QStringView(text).sliced(i, open - i));
        result.append(u' ');
        i = close + 1;
    }
    result.append(QStringView(text).sliced(i));
    return result;
}

// The first maxSummary user-perceived characters, or the first maxSummary - 1 and an ellipsis
// when there are more. Only a growing prefix is measured, so a long text costs no more than
// the characters kept.
QString cut(const QString& text)
{
    if (text.size() <= maxSummary)
        return text;
    for (qsizetype window = 4 * maxSummary;; window *= 2) {
        const bool whole = window >= text.size();
        const QStringView prefix = QStringView(text).first(whole ? text.size() : window);
        const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(prefix);
        const qsizetype clusters = qsizetype(bounds.size()) - 1;
        // The last cluster of a cut prefix may be cut itself; the ones before it are whole.
        if (whole && clusters <= maxSummary)
            return text;
        if (whole || clusters > maxSummary + 1)
            return text.first(bounds[size_t(maxSummary - 1)]) + u'\u2026';
    }
}

// Seconds rounded to a whole number, halves away from zero; null without a date.
JSONValue dateValue(const std::optional<Instant>& date)
{
    return date ? JSONValue(std::round(*date)) : JSONValue();
}

JSONValue entryJSON(const Entry& entry)
{
    return JSONValue{
        {QStringLiteral("title"), collapsed(Formatters::decodeEntities(entry.title))},
        {QStringLiteral("link"), Unicode::trimmedWithLineBreaks(entry.link)},
        {QStringLiteral("date"), dateValue(entry.date)},
        {QStringLiteral("summary"), summary(entry.summary)},
        {QStringLiteral("id"), Unicode::trimmedWithLineBreaks(entry.id)},
    };
}

// MARK: - Dates of internet messages

// A cursor over one date text; each read either consumes what it names or fails.
class DateCursor {
public:
    explicit DateCursor(QStringView text) : m_text(text) {}

    bool atEnd() const { return m_at == m_text.size(); }

    bool literal(QStringView expected)
    {
        if (!m_text.sliced(m_at).startsWith(expected))
            return false;
        m_at += expected.size();
        return true;
    }

    // A name, any letter case, as weekday and month names are read.
    bool caselessLiteral(QStringView expected)
    {
        if (!m_text.sliced(m_at).startsWith(expected, Qt::CaseInsensitive))
            return false;
        m_at += expected.size();
        return true;
    }

    // From `fewest` to `most` ASCII digits.
    std::optional<int> digits(int fewest, int most)
    {
        int value = 0;
        int count = 0;
        while (count < most && m_at < m_text.size() && m_text[m_at] >= u'0' && m_text[m_at] <= u'9') {
            value = value * 10 + (m_text[m_at].unicode() - u'0');
            ++m_at;
            ++count;
        }
        if (count < fewest)
            return std::nullopt;
        return value;
    }

    // The position of a three-letter English abbreviation in the list, any letter case.
    std::optional<int> word(const std::array<const char16_t*, 12>& words, int count)
    {
        if (m_at + 3 > m_text.size())
            return std::nullopt;
        const QStringView piece = m_text.sliced(m_at, 3);
        for (int i = 0; i < count; ++i) {
            if (piece.compare(QStringView(words[size_t(i)]), Qt::CaseInsensitive) == 0) {
                m_at += 3;
                return i;
            }
        }
        return std::nullopt;
    }

    // Z: a numeric offset such as +0000 or -0530, in seconds east of UTC.
    std::optional<int> numericZone()
    {
        if (m_at >= m_text.size() || (m_text[m_at] != u'+' && m_text[m_at] != u'-'))
            return std::nullopt;
        const int sign = m_text[m_at] == u'-' ? -1 : 1;
        ++m_at;
        const std::optional<int> hours = digits(2, 2);
        const std::optional<int> minutes = digits(2, 2);
        if (!hours || !minutes || *hours > 23 || *minutes > 59)
            return std::nullopt;
        return sign * (*hours * 3600 + *minutes * 60);
    }

    // zzz: a short zone name: GMT, UTC or UT, optionally with an offset (GMT+1, GMT-05:30), or
    // one of the North American names of internet mail (EST, PDT...).
    std::optional<int> namedZone()
    {
        static const std::array<std::pair<const char16_t*, int>, 8> american{{
            {u"EST", -5},
            {u"EDT", -4},
            {u"CST", -6},
            {u"CDT", -5},
            {u"MST", -7},
            {u"MDT", -6},
            {u"PST", -8},
            {u"PDT", -7},
        }};
        for (const auto& [name, hours] : american) {
            if (caselessLiteral(QStringView(name)))
                return hours * 3600;
        }
        if (!caselessLiteral(u"GMT") && !caselessLiteral(u"UTC") && !caselessLiteral(u"UT"))
            return std::nullopt;
        if (atEnd())
            return 0;
        const int sign = m_text[m_at] == u'-' ? -1 : m_text[m_at] == u'+' ? 1 : 0;
        if (sign == 0)
            return std::nullopt;
        ++m_at;
        const std::optional<int> hours = digits(1, 2);
        if (!hours || *hours > 23)
            return std::nullopt;
        int minutes = 0;
        if (literal(u":")) {
            const std::optional<int> read = digits(2, 2);
            if (!read || *read > 59)
                return std::nullopt;
            minutes = *read;
        }
        return sign * (*hours * 3600 + minutes * 60);
    }

private:
    QStringView m_text;
    qsizetype m_at = 0;
};

constexpr std::array<const char16_t*, 12> monthNames{u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                                     u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
constexpr std::array<const char16_t*, 12> weekdayNames{u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};

enum class Zone { Numeric, Named, None };

struct DatePattern {
    bool weekday;
    bool time;
    bool seconds;
    Zone zone;
};

// "EEE, d MMM yyyy HH:mm:ss Z", then with zzz, without the weekday, without seconds, and the
// bare day, in the order they are tried.
constexpr std::array<DatePattern, 7> datePatterns{{
    {true, true, true, Zone::Numeric},
    {true, true, true, Zone::Named},
    {false, true, true, Zone::Numeric},
    {false, true, true, Zone::Named},
    {true, true, false, Zone::Numeric},
    {true, true, false, Zone::Named},
    {true, false, false, Zone::None},
}};

std::optional<Instant> readPattern(QStringView text, const DatePattern& pattern)
{
    DateCursor cursor(text);
    if (pattern.weekday && (!cursor.word(weekdayNames, 7) || !cursor.literal(u", ")))
        return std::nullopt;
    const std::optional<int> day = cursor.digits(1, 2);
    if (!day || !cursor.literal(u" "))
        return std::nullopt;
    const std::optional<int> month = cursor.word(monthNames, 12);
    if (!month || !cursor.literal(u" "))
        return std::nullopt;
    const std::optional<int> year = cursor.digits(4, 4);
    if (!year || *day < 1 || *day > Instants::daysInMonth(*year, *month + 1))
        return std::nullopt;
    int seconds = 0;
    if (pattern.time) {
        const std::optional<int> hour = cursor.literal(u" ") ? cursor.digits(1, 2) : std::nullopt;
        const std::optional<int> minute = hour && cursor.literal(u":") ? cursor.digits(2, 2) : std::nullopt;
        if (!minute || *hour > 23 || *minute > 59)
            return std::nullopt;
        seconds = *hour * 3600 + *minute * 60;
        if (pattern.seconds) {
            const std::optional<int> second = cursor.literal(u":") ? cursor.digits(2, 2) : std::nullopt;
            if (!second || *second > 59)
                return std::nullopt;
            seconds += *second;
        }
    }
    std::optional<int> offset = 0;
    if (pattern.zone != Zone::None) {
        if (!cursor.literal(u" "))
            return std::nullopt;
        offset = pattern.zone == Zone::Numeric ? cursor.numericZone() : cursor.namedZone();
    }
    if (!offset || !cursor.atEnd())
        return std::nullopt;
    return Instants::civilDay(*year, *month + 1, *day) + seconds - *offset;
}

// MARK: - XML

bool isRootName(QStringView name)
{
    return name == u"rss" || name == u"feed" || name == u"RDF" || name == u"channel";
}

// The handler of one reading: the items so far and the one being read.
class FeedReader {
public:
    std::vector<Entry> items;
    bool sawFeed = false;

    void start(QStringView qualifiedName, const QXmlStreamAttributes& attributes)
    {
        const QStringView name = localName(qualifiedName);
        if (!m_current) {
            if (isRootName(name))
                sawFeed = true;
            if (name == u"item" || name == u"entry") {
                sawFeed = true;
                m_current = Entry();
                m_depthInItem = 0;
                m_hasDate = false;
            }
            return;
        }
        if (m_depthInItem++ != 0)
            return;
        m_text.clear();
        if (name == u"link" && attributes.hasAttribute(QStringLiteral("href"))) {
            const QStringView rel =
                attributes.hasAttribute(QStringLiteral("rel")) ? attributes.value(QStringLiteral("rel")) : u"alternate";
            if (rel == u"alternate" && m_current->link.isEmpty())
                m_current->link = attributes.value(QStringLiteral("href")).toString();
        }
    }

    void characters(QStringView text)
    {
        if (m_current)
            m_text.append(text);
    }

    void end(QStringView qualifiedName)
    {
        if (!m_current)
            return;
        if (m_depthInItem == 0) {
            if (qsizetype(items.size()) < maxItems)
                items.push_back(std::move(*m_current));
            m_current.reset();
            return;
        }
        if (m_depthInItem > 1) {
            --m_depthInItem;
            return;
        }
        child(localName(qualifiedName));
        m_depthInItem = 0;
        m_text.clear();
    }

private:
    std::optional<Entry> m_current;
    int m_depthInItem = 0;
    QString m_text;
    bool m_hasDate = false;

    // The end of a direct child of the item, with the text gathered inside it.
    void child(QStringView name)
    {
        Entry& entry = *m_current;
        if (name == u"title") {
            entry.title = m_text;
        } else if (name == u"link") {
            if (entry.link.isEmpty())
                entry.link = Unicode::trimmedWithLineBreaks(m_text);
        } else if (name == u"description" || name == u"summary" || name == u"content" || name == u"encoded") {
            if (entry.summary.isEmpty())
                entry.summary = m_text;
        } else if (name == u"guid" || name == u"id") {
            entry.id = m_text;
        } else if (name == u"pubDate" || name == u"published" || name == u"date") {
            if (const std::optional<Instant> read = date(m_text)) {
                entry.date = read;
                m_hasDate = true;
            }
        } else if (name == u"updated" && !m_hasDate) {
            if (const std::optional<Instant> read = date(m_text))
                entry.date = read;
        }
    }
};

// Whether the document type's own text holds an internal subset with anything but blanks in
// it. A "[" inside a quoted public or system id opens no subset.
bool hasInternalDeclarations(QStringView doctype)
{
    QChar quote;
    for (qsizetype i = 0; i < doctype.size(); ++i) {
        const QChar c = doctype[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'[') {
            const qsizetype close = doctype.lastIndexOf(u']');
            const QStringView subset = doctype.sliced(i + 1, (close > i ? close : doctype.size()) - i - 1);
            return !Unicode::trimmedWithLineBreaks(subset.toString()).isEmpty();
        }
    }
    return false;
}

// A document type that declares anything (entities above all) is refused, so no entity can
// expand into more text than the document holds; a <!DOCTYPE ...> naming an outside DTD, or
// with an empty subset, is passed over, and nothing outside the document is ever read.
bool declaresAnything(const QXmlStreamReader& reader)
{
    return !reader.entityDeclarations().isEmpty() || !reader.notationDeclarations().isEmpty()
           || hasInternalDeclarations(reader.text());
}

JSONValue items(const FeedReader& feed)
{
    JSONArray result;
    result.reserve(feed.items.size());
    for (const Entry& entry : feed.items)
        result.push_back(entryJSON(entry));
    return JSONValue(std::move(result));
}

JSONValue readXML(const QString& text)
{
    QXmlStreamReader reader(text);
    reader.setNamespaceProcessing(false);
    FeedReader feed;
    // Whether the document names an outside DTD that may declare the entities it uses.
    bool outsideDeclarations = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            feed.start(reader.qualifiedName(), reader.attributes());
            break;
        case QXmlStreamReader::Characters:
            feed.characters(reader.text());
            break;
        case QXmlStreamReader::EndElement:
            feed.end(reader.qualifiedName());
            // Every later item would be dropped, and nothing after can change the result.
            if (qsizetype(feed.items.size()) == maxItems)
                return items(feed);
            break;
        case QXmlStreamReader::DTD:
            if (declaresAnything(reader))
                reader.raiseError(QStringLiteral("Document type declarations are not read"));
            outsideDeclarations = !reader.dtdSystemId().isEmpty() && !reader.isStandaloneDocument();
            break;
        case QXmlStreamReader::EntityReference:
            // The outside DTD is never read, so an entity it may declare stays as its reference
            // (titles and summaries decode the HTML ones). Where no outside DTD can declare it,
            // the document is not well formed from here.
            if (outsideDeclarations) {
                feed.characters(u"&");
                feed.characters(reader.name());
                feed.characters(u";");
            } else {
                reader.raiseError(QStringLiteral("Undeclared entity"));
            }
            break;
        default:
            break;
        }
    }
    return feed.sawFeed ? items(feed) : JSONValue();
}

// MARK: - JSON Feed

Entry jsonEntry(const JSONValue& item)
{
    Entry entry;
    const JSONObject* members = item.objectValue();
    if (!members)
        return entry;
    for (const char* key : {"summary", "content_text", "content_html"}) {
        if (const JSONValue* value = members->find(QString::fromLatin1(key)); value && value->isString()) {
            entry.summary = *value->stringValue();
            break;
        }
    }
    // The publication date decides when present, even when it can't be read.
    const JSONValue* dated = members->find(QStringLiteral("date_published"));
    if (!dated)
        dated = members->find(QStringLiteral("date_modified"));
    if (dated)
        entry.date = Formatters::readDate(*dated);
    if (const JSONValue* title = members->find(QStringLiteral("title")); title && title->isString())
        entry.title = collapsed(*title->stringValue());
    for (const char* key : {"url", "external_url"}) {
        if (const JSONValue* value = members->find(QString::fromLatin1(key)); value && value->isString()) {
            entry.link = *value->stringValue();
            break;
        }
    }
    if (const JSONValue* id = members->find(QStringLiteral("id")))
        entry.id = id->plainText();
    return entry;
}

JSONValue readJSONFeed(const QString& text)
{
    const std::optional<JSONValue> document = JSONValue::parse(text);
    if (!document)
        return JSONValue();
    // The version URL the format prescribes names its home.
    const std::optional<QString> version = (*document)[QStringLiteral("version")].stringValue();
    if (!version || !version->contains(QStringLiteral("jsonfeed.org")))
        return JSONValue();
    const JSONValue* listed = document->member(QStringLiteral("items"));
    const JSONArray* items = listed ? listed->arrayValue() : nullptr;
    if (!items)
        return JSONValue();
    JSONArray result;
    const size_t count = std::min(items->size(), size_t(maxItems));
    result.reserve(count);
    for (size_t i = 0; i < count; ++i)
        result.push_back(entryJSON(jsonEntry((*items)[i])));
    return JSONValue(std::move(result));
}

} // namespace

QStringView localName(QStringView name)
{
    const qsizetype end = [&] {
        qsizetype at = name.size();
        while (at > 0 && name[at - 1] == u':')
            --at;
        return at;
    }();
    if (end == 0)
        return name;
    const qsizetype start = name.first(end).lastIndexOf(u':') + 1;
    return name.sliced(start, end - start);
}

QString summary(const QString& text)
{
    QString cleaned = Formatters::decodeEntities(withoutTags(text));
    cleaned.replace(u'\u00A0', u' ');
    cleaned = collapsed(withoutTags(collapsed(cleaned)));
    return cut(cleaned);
}

std::optional<Instant> date(const QString& text)
{
    const QString trimmed = Unicode::trimmedWithLineBreaks(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    if (const std::optional<Instant> read = Formatters::readDate(JSONValue(trimmed)))
        return read;
    for (const DatePattern& pattern : datePatterns) {
        if (const std::optional<Instant> read = readPattern(trimmed, pattern))
            return read;
    }
    return std::nullopt;
}

JSONValue parse(QByteArrayView bytes)
{
    // fromUtf8 turns every ill-formed sequence into U+FFFD; a byte order mark is dropped either way.
    return parse(QString::fromUtf8(bytes));
}

JSONValue parse(const QString& text)
{
    QStringView view(text);
    if (view.startsWith(u'\uFEFF'))
        view = view.sliced(1);
    const QString trimmed = Unicode::trimmedWithLineBreaks(view.toString());
    if (trimmed.startsWith(u'{'))
        return readJSONFeed(trimmed);
    if (trimmed.startsWith(u'<'))
        return readXML(trimmed);
    return JSONValue();
}

} // namespace FeedText
} // namespace merrowby
