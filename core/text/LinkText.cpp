#include "core/text/LinkText.h"

#include <QSet>

#include <array>
#include <optional>

namespace merrowby {

namespace LinkText {

namespace {

constexpr qsizetype maxScheme = 32;
constexpr qsizetype maxLocalPart = 64;
constexpr qsizetype maxHost = 253;
constexpr qsizetype maxPortDigits = 5;
constexpr int maxPort = 65535;

// The top-level domains a bare "name.tld" is linked under: the generic ones people meet most,
// the country ones, any "xn--" one and any non-Latin one made of letters.
const QSet<QString>& knownDomains()
{
    static const QSet<QString> domains = [] {
        const QString words =
            QStringLiteral("com net org edu gov mil int info biz name pro aero coop museum mobi asia tel travel jobs "
                           "cat xxx app dev page online site tech store blog shop cloud news wiki art design email "
                           "link live life world today space website club top fun xyz social media digital "
                           "ac ad ae af ag ai al am ao aq ar as at au aw ax az ba bb bd be bf bg bh bi bj bm bn bo bq "
                           "br bs bt bw by bz ca cc cd cf cg ch ci ck cl cm cn co cr cu cv cw cx cy cz de dj dk dm do "
                           "dz ec ee eg er es et eu fi fj fk fm fo fr ga gd ge gf gg gh gi gl gm gn gp gq gr gs gt gu "
                           "gw gy hk hm hn hr ht hu id ie il im in io iq ir is it je jm jo jp ke kg kh ki km kn kp kr "
                           "kw ky kz la lb lc li lk lr ls lt lu lv ly ma mc md me mg mh mk ml mm mn mo mp mq mr ms mt "
                           "mu mv mw mx my mz na nc ne nf ng ni nl no np nr nu nz om pa pe pf pg ph pk pl pm pn pr ps "
                           "pt pw py qa re ro rs ru rw sa sb sc sd se sg sh si sk sl sm sn so sr ss st su sv sx sy sz "
                           "tc td tf tg th tj tk tl tm tn to tr tt tv tw tz ua ug uk us uy uz va vc ve vg vi vn vu wf "
                           "ws ye yt za zm zw");
        const QStringList list = words.split(u' ');
        return QSet<QString>(list.begin(), list.end());
    }();
    return domains;
}

struct Scan {
    QStringView text;

    bool has(qsizetype at) const { return at >= 0 && at < text.size(); }
    QChar unit(qsizetype at) const { return has(at) ? text[at] : QChar(); }

    // The code point at a position and how many units it takes.
    char32_t point(qsizetype at, qsizetype* width = nullptr) const
    {
        if (!has(at)) {
            if (width)
                *width = 0;
            return 0;
        }
        const QChar c = text[at];
        if (c.isHighSurrogate() && has(at + 1) && text[at + 1].isLowSurrogate()) {
            if (width)
                *width = 2;
            return QChar::surrogateToUcs4(c, text[at + 1]);
        }
        if (width)
            *width = 1;
        return c.unicode();
    }

    // The code point that ends just before a position.
    char32_t before(qsizetype at) const
    {
        if (at <= 0 || at > text.size())
            return 0;
        const QChar c = text[at - 1];
        if (c.isLowSurrogate() && at >= 2 && text[at - 2].isHighSurrogate())
            return QChar::surrogateToUcs4(text[at - 2], c);
        return c.unicode();
    }
};

bool isAsciiAlnum(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A character of a domain label besides "-": letters, digits, marks and pictographs (hosts may
// be written in any script, or with emoji); the joiners some scripts need inside words.
bool isDomainChar(char32_t c)
{
    if (c < 0x80)
        return isAsciiAlnum(c);
    if (c == 0x200C || c == 0x200D)
        return true;
    return QChar::isLetterOrNumber(c) || QChar::isMark(c) || QChar::category(c) == QChar::Symbol_Other;
}

bool isUserChar(QChar c)
{
    static const QString marks = QStringLiteral("-._~!$&'*+,;=:%");
    return (c.unicode() < 0x80 && isAsciiAlnum(c.unicode())) || marks.contains(c);
}

bool isLocalChar(char32_t c)
{
    return isAsciiAlnum(c) || c == '.' || c == '-' || c == '_' || c == '+' || c == '%';
}

// What may stand right before a bare domain or mail address: the start, a space, or punctuation
// that isn't part of a longer address ("." "-" "_" "@" "/" ":" "\" tie the word to what's before).
bool opensBare(char32_t before)
{
    if (before == 0)
        return true;
    if (isDomainChar(before))
        return false;
    switch (before) {
    case '.':
    case '-':
    case '_':
    case '@':
    case '/':
    case ':':
    case '\\':
    case '%':
    case '+':
    case '&':
    case '=':
    case '#':
    case '$':
        return false;
    default:
        return true;
    }
}

bool opensScheme(char32_t before)
{
    return before == 0 || !(isDomainChar(before) || before == '+' || before == '-' || before == '.' || before == '_');
}

// Characters of a path, query or fragment: everything but spaces, control and bidi characters,
// "<" and ">", and punctuation outside ASCII (full-width bars, ellipses, CJK brackets).
bool isPathChar(char32_t c)
{
    if (c < 0x80)
        return c > 0x20 && c != 0x7F && c != '<' && c != '>';
    if (c == 0x200C || c == 0x200D)
        return true;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
        return false;
    default:
        return true;
    }
}

struct Host {
    qsizetype end = 0;
    int labels = 0;
    QStringView last; // the last label
};

// Dot-separated labels from a position; a label neither starts nor ends with "-". A dot after
// the last label is left out (it ends the sentence).
std::optional<Host> readHost(const Scan& scan, qsizetype at)
{
    Host host;
    qsizetype p = at;
    const qsizetype limit = std::min(scan.text.size(), at + maxHost);
    while (true) {
        const qsizetype labelStart = p;
        qsizetype width = 0;
        while (p < limit) {
            const char32_t c = scan.point(p, &width);
            if (!(isDomainChar(c) || c == '-'))
                break;
            p += width;
        }
        if (p == labelStart)
            return std::nullopt;
        if (p < scan.text.size() && p >= limit)
            return std::nullopt; // longer than a host may be
        const QStringView label = scan.text.sliced(labelStart, p - labelStart);
        if (label.startsWith(u'-') || label.endsWith(u'-'))
            return std::nullopt;
        ++host.labels;
        host.last = label;
        host.end = p;
        if (scan.unit(p) == u'.' && isDomainChar(scan.point(p + 1))) {
            ++p;
            continue;
        }
        return host;
    }
}

bool isKnownDomain(QStringView label)
{
    const QString lower = label.toString().toLower();
    if (lower.startsWith(QLatin1String("xn--")))
        return lower.size() > 4;
    bool ascii = true;
    bool letters = true;
    for (qsizetype i = 0; i < label.size(); ++i) {
        const QChar c = label[i];
        ascii = ascii && c.unicode() < 0x80;
        letters = letters && (c.isLetter() || c.isMark() || c.isSurrogate());
    }
    if (!letters)
        return false;
    if (!ascii)
        return label.size() >= 2;
    return knownDomains().contains(lower);
}

// ":" and a port after a host: the end of the port; the host's end when no digits follow (the
// colon is then no part of the address); none for a port out of range.
std::optional<qsizetype> readPort(const Scan& scan, qsizetype at)
{
    if (scan.unit(at) != u':' || !scan.unit(at + 1).isDigit() || scan.unit(at + 1).unicode() >= 0x80)
        return at;
    qsizetype p = at + 1;
    int port = 0;
    while (p < scan.text.size() && scan.text[p].unicode() >= '0' && scan.text[p].unicode() <= '9') {
        if (p - at > maxPortDigits)
            return std::nullopt;
        port = port * 10 + (scan.text[p].unicode() - '0');
        ++p;
    }
    if (port > maxPort || isDomainChar(scan.point(p)))
        return std::nullopt;
    return p;
}

// A path, query or fragment from a position ("/", "?" or "#"), without the punctuation that
// ends the sentence around it: trailing ".,:;!?*~", closing brackets that close nothing inside,
// and quotes that open nothing inside. It runs as far as the text does: the caller refuses an
// address that is too long, so no link ever covers only part of one.
qsizetype readPath(const Scan& scan, qsizetype from, qsizetype start)
{
    const QChar first = scan.unit(from);
    if (first != u'/' && first != u'?' && first != u'#')
        return from;
    qsizetype p = from;
    qsizetype width = 0;
    while (p < scan.text.size()) {
        const char32_t c = scan.point(p, &width);
        if (!isPathChar(c))
            break;
        p += width;
    }
    // How often each bracket and quote occurs in the address so far, kept as the end moves back.
    static const QString marks = QStringLiteral("()[]{}'\"");
    std::array<qsizetype, 8> counts{};
    for (qsizetype i = start; i < p; ++i)
        if (const qsizetype at = marks.indexOf(scan.text[i]); at >= 0)
            ++counts[size_t(at)];
    const auto number = [&](QChar c) { return counts[size_t(marks.indexOf(c))]; };
    static const QString sentence = QStringLiteral(".,:;!?*~");
    while (p > from) {
        const QChar last = scan.text[p - 1];
        bool drop = sentence.contains(last);
        if (last == u')')
            drop = number(u'(') < number(u')');
        else if (last == u']')
            drop = number(u'[') < number(u']');
        else if (last == u'}')
            drop = number(u'{') < number(u'}');
        else if (last == u'\'' || last == u'"')
            drop = number(last) % 2 == 1;
        if (!drop)
            break;
        if (const qsizetype at = marks.indexOf(last); at >= 0)
            --counts[size_t(at)];
        --p;
    }
    return p;
}

// What may follow a host, its port or its path: anything but a character that would make the
// address part of a longer word.
bool endsAddress(const Scan& scan, qsizetype at)
{
    const char32_t c = scan.point(at);
    return !(c == '_' || c == '@' || c == '-' || isDomainChar(c));
}

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The inside of "[...]": eight groups of hexadecimal digits, or fewer around one "::".
bool isIPv6(QStringView inside)
{
    if (inside.isEmpty())
        return false;
    const qsizetype gap = inside.indexOf(QLatin1String("::"));
    if (gap >= 0 && inside.indexOf(QLatin1String("::"), gap + 1) >= 0)
        return false;
    int groups = 0;
    qsizetype i = 0;
    while (i < inside.size()) {
        if (inside[i] == u':') {
            ++i;
            continue;
        }
        qsizetype digits = 0;
        while (i < inside.size() && inside[i] != u':') {
            if (!isHex(inside[i]) || ++digits > 4)
                return false;
            ++i;
        }
        ++groups;
    }
    if (inside.contains(QLatin1String(":::")))
        return false;
    return gap >= 0 ? groups < 8 : groups == 8;
}

// A mail address from a position: a local part, "@" and a domain of at least two labels under
// a known top-level domain (any host when `anyHost`, after an explicit "mailto:").
std::optional<qsizetype> readMail(const Scan& scan, qsizetype at, bool anyHost)
{
    qsizetype p = at;
    while (p < scan.text.size() && p - at <= maxLocalPart && isLocalChar(scan.point(p)))
        ++p;
    if (p == at || p - at > maxLocalPart || scan.unit(p) != u'@' || scan.unit(at) == u'.')
        return std::nullopt;
    const std::optional<Host> host = readHost(scan, p + 1);
    if (!host || !endsAddress(scan, host->end))
        return std::nullopt;
    if (!anyHost && (host->labels < 2 || !isKnownDomain(host->last)))
        return std::nullopt;
    return host->end;
}

// An address written with a scheme: "scheme://[user@]host[:port][path]", or "mailto:" and a
// mail address. The end of the address, or none.
std::optional<qsizetype> readSchemed(const Scan& scan, qsizetype at)
{
    qsizetype p = at;
    if (!(scan.unit(p).isLetter() && scan.unit(p).unicode() < 0x80))
        return std::nullopt;
    while (p < scan.text.size() && p - at <= maxScheme) {
        const char32_t c = scan.point(p);
        if (!(isAsciiAlnum(c) || c == '+' || c == '-' || c == '.'))
            break;
        ++p;
    }
    if (scan.unit(p) != u':' || p - at > maxScheme)
        return std::nullopt;
    const QStringView scheme = scan.text.sliced(at, p - at);
    if (scheme.compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0)
        return readMail(scan, p + 1, true);
    if (scan.text.sliced(p).startsWith(QLatin1String("://")) == false)
        return std::nullopt;
    p += 3;
    // Credentials before the host: anything up to an "@" that comes before the path.
    for (qsizetype q = p; q < scan.text.size() && q - p < maxAddress; ++q) {
        const QChar c = scan.text[q];
        if (c == u'@') {
            if (q > p)
                p = q + 1;
            break;
        }
        if (!isUserChar(c))
            break;
    }
    qsizetype hostEnd = 0;
    if (scan.unit(p) == u'[') {
        const qsizetype close = scan.text.sliced(p, std::min<qsizetype>(scan.text.size() - p, 48)).indexOf(u']');
        if (close < 0 || !isIPv6(scan.text.sliced(p + 1, close - 1)))
            return std::nullopt;
        hostEnd = p + close + 1;
    } else {
        const std::optional<Host> host = readHost(scan, p);
        if (!host)
            return std::nullopt;
        hostEnd = host->end;
    }
    const std::optional<qsizetype> portEnd = readPort(scan, hostEnd);
    if (!portEnd || !endsAddress(scan, *portEnd))
        return std::nullopt;
    return readPath(scan, *portEnd, at);
}

// A bare domain with an optional port and path: "www.x.org", "x.org:8080/a?b".
std::optional<qsizetype> readBare(const Scan& scan, qsizetype at)
{
    const std::optional<Host> host = readHost(scan, at);
    if (!host || host->labels < 2 || !isKnownDomain(host->last))
        return std::nullopt;
    const std::optional<qsizetype> portEnd = readPort(scan, host->end);
    if (!portEnd || !endsAddress(scan, *portEnd))
        return std::nullopt;
    return readPath(scan, *portEnd, at);
}

} // namespace

QString Found::scheme() const
{
    const qsizetype colon = url.indexOf(u':');
    return colon < 0 ? QString() : url.left(colon).toLower();
}

std::vector<Found> find(QStringView text)
{
    const Scan scan{text.first(std::min(text.size(), maxText))};
    std::vector<Found> out;
    qsizetype i = 0;
    while (i < scan.text.size()) {
        const char32_t before = scan.before(i);
        std::optional<qsizetype> end;
        QString prefix;
        if (opensScheme(before))
            end = readSchemed(scan, i);
        if (!end && opensBare(before)) {
            end = readMail(scan, i, false);
            if (end)
                prefix = QStringLiteral("mailto:");
            else if ((end = readBare(scan, i)))
                prefix = QStringLiteral("http://");
        }
        // Too long to be linked whole: no link, and none inside it either.
        if (end && *end - i > maxAddress) {
            i = *end;
            continue;
        }
        if (end && *end > i) {
            out.push_back({i, *end - i, prefix + scan.text.sliced(i, *end - i).toString()});
            i = *end;
            continue;
        }
        qsizetype width = 1;
        scan.point(i, &width);
        i += std::max<qsizetype>(width, 1);
    }
    // An address that reaches the end of the searched part may go on past it: no link for half.
    if (text.size() > maxText && !out.empty() && out.back().start + out.back().length == maxText)
        out.pop_back();
    return out;
}

} // namespace LinkText
} // namespace merrowby
