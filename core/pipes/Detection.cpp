// The detect, sensitive and mask pipes: what a text is, whether it looks like a secret, and
// hiding all but its end.

#include "core/pipes/Formatters.h"
#include "core/pipes/PipeRoutes_p.h"
#include "core/pipes/Regex_p.h"
#include "core/text/Unicode.h"

#include <array>

namespace merrowby {

namespace Formatters {

namespace {

using detail::Regex;

// The fixed patterns, compiled once; each use runs on a clone of its own.
enum Fixed {
    // These values index the list in fixedPatterns, so both must keep the same order; a new
    // pattern goes into both at the same place, before FixedCount.
    Url,
    WebAddress,
    Email,
    HexColor,
    FunctionColor,
    Number,
    Date,
    Version,
    Phone,
    Path,
    WebToken,
    Uuid,
    FixedCount
};

const std::array<std::optional<Regex>, FixedCount>& fixedPatterns()
{
    // Built on first use, and C++ guarantees that only one thread does it. A pattern that doesn't
    // compile leaves an empty entry, which wholeMatch treats as no match.
    static const std::array<std::optional<Regex>, FixedCount> patterns{
        Regex::compile(QStringLiteral("(?i)(https?|ftp):\\/\\/\\S+")),
        Regex::compile(QStringLiteral("(?i)www\\.[^\\s.]+\\.\\S+")),
        Regex::compile(QStringLiteral("[^\\s@]+@[^\\s@]+\\.[A-Za-z]{2,}")),
        Regex::compile(QStringLiteral("#([0-9a-fA-F]{3}|[0-9a-fA-F]{4}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})")),
        Regex::compile(QStringLiteral("(?i)(rgba?|hsla?)\\([^()]*\\)")),
        Regex::compile(QStringLiteral("-?[0-9][0-9,]*(\\.[0-9]+)?")),
        Regex::compile(QStringLiteral("[0-9]{4}-[0-9]{2}-[0-9]{2}([T ][0-9:.]+Z?)?")),
        Regex::compile(QStringLiteral("v?[0-9]+(\\.[0-9]+){2,}")),
        Regex::compile(QStringLiteral("\\+?[0-9][0-9 ().\\-]{5,}[0-9]")),
        Regex::compile(QStringLiteral("(~|\\/)[^\\n]*")),
        Regex::compile(QStringLiteral("eyJ[A-Za-z0-9_\\-]{8,}\\.eyJ[A-Za-z0-9_\\-]{8,}\\.[A-Za-z0-9_\\-]*")),
        Regex::compile(QStringLiteral("(?i)[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")),
    };
    return patterns;
}

bool wholeMatch(Fixed which, const QString& text)
{
    const std::optional<Regex>& master = fixedPatterns()[which];
    if (!master)
        return false;
    // The shared master is left untouched, so calls don't disturb each other's matching.
    // regexSeconds bounds the time spent on one text.
    Regex regex = master->clone();
    // A run that can't finish counts as no match.
    return regex.matchesWhole(text, regexSeconds).value_or(false);
}

bool hasWhiteSpace(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char32_t c = Unicode::codePointAt(text, i);
        if (QChar::isSpace(c))
            return true;
    }
    return false;
}

int asciiDigits(const QString& text)
{
    // Digits of other scripts don't count, in line with the [0-9] of the phone pattern.
    int count = 0;
    for (QChar c : text)
        count += c >= u'0' && c <= u'9';
    return count;
}

bool hasCodeShape(QStringView line)
{
    static const QStringView endings[] = {u"{", u"}", u";", u")"};
    // These are hints and not a parse: an indented line of prose or one that ends in a closing
    // parenthesis counts too, which is why looksLikeCode asks for more than one such line.
    if (line.startsWith(u"  ") || line.startsWith(u'\t') || line.startsWith(u"#include") || line.startsWith(u"import "))
        return true;
    for (QStringView ending : endings) {
        if (line.endsWith(ending))
            return true;
    }
    return line.contains(u"=>") || line.contains(u"</") || line.contains(u"->");
}

} // namespace

const QStringList& secretPrefixes()
{
    // isSensitive compares these with the start of the text, upper and lower case being distinct,
    // and only when the text is longer than 15 characters.
    static const QStringList list{
        "sk-",     "sk_live_", "sk_test_", "rk_live_", // model provider; payment secret and restricted keys
        "ghp_",    "gho_",     "ghs_",     "ghu_",     "github_pat_", // code host tokens
        "glpat-",                                                     // second code host
        "xoxb-",   "xoxp-",    "xoxs-",    "xapp-",                   // team chat
        "sq0atp-",                                                    // point of sale
        "shpat_",                                                     // online shop admin
        "npm_",                                                       // package registry
        "AKIA",    "ASIA",                                            // cloud access-key ids
        "AIza",                                                       // maps and web services
    };
    return list;
}

bool looksLikeCode(const QString& text)
{
    // Empty lines are dropped first, so they count neither towards the two lines needed nor
    // towards the 500 looked at, which bounds the work on a long text.
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    if (lines.size() < 2)
        return false;
    int codeLike = 0;
    for (qsizetype i = 0; i < lines.size() && i < 500; ++i)
        codeLike += hasCodeShape(lines[i]);
    return codeLike > 1;
}

bool looksLikeCardNumber(const QString& text)
{
    std::vector<int> digits;
    bool separated = false;
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits.push_back(c.unicode() - u'0');
        else if (c == u' ' || c == u'-')
            separated = true;
        else
            return false;
    }
    const size_t count = digits.size();
    if (count < 13 || count > 19)
        return false;
    // An unbroken run of digits must have 15 or 16 of them; the other lengths from 13 to 19 pass
    // only with a space or hyphen somewhere, as a long plain number is otherwise too likely.
    if (count != 15 && count != 16 && !separated)
        return false;
    if (digits.front() < 3 || digits.front() > 6)
        return false;
    if (std::all_of(digits.begin(), digits.end(), [&](int d) { return d == digits.front(); }))
        return false;
    int sum = 0;
    for (size_t k = 0; k < count; ++k) {
        int digit = digits[count - 1 - k];
        // The Luhn check, counted from the right: every second digit is doubled, and 9 is taken
        // off a two-digit result, which equals adding its digits (8 gives 16, then 7). For 4111
        // 1111 1111 1111 the sum is 8 + 14 + 8 = 30, a multiple of 10, so it passes.
        if (k % 2 == 1) {
            digit *= 2;
            if (digit > 9)
                digit -= 9;
        }
        sum += digit;
    }
    return sum % 10 == 0;
}

QString detect(const QString& text)
{
    const QString trimmed = Unicode::trimmedWithLineBreaks(text);
    if (trimmed.isEmpty())
        return QStringLiteral("text");
    // The count of UTF-16 units is cheap and never below the count of whole characters, so the
    // costly count runs only when it could matter. Texts that are long or have several lines skip
    // the patterns below.
    if (trimmed.contains(u'\n') || (trimmed.size() > 2048 && Unicode::graphemeCount(trimmed) > 2048))
        return looksLikeCode(trimmed) ? QStringLiteral("code") : QStringLiteral("text");
    // The first match wins, so the order is part of the result: 5551234567 fits both the number
    // and the phone pattern and comes out as a number.
    if (wholeMatch(Url, trimmed) || wholeMatch(WebAddress, trimmed))
        return QStringLiteral("url");
    if (wholeMatch(Email, trimmed))
        return QStringLiteral("email");
    if (wholeMatch(HexColor, trimmed) || wholeMatch(FunctionColor, trimmed))
        return QStringLiteral("color");
    if (wholeMatch(Number, trimmed))
        return QStringLiteral("number");
    // Dates and version numbers are kept away from the phone test.
    if (wholeMatch(Date, trimmed) || wholeMatch(Version, trimmed))
        return QStringLiteral("text");
    // The pattern alone would take 1-----2, so at least seven real digits are asked for.
    if (wholeMatch(Phone, trimmed) && asciiDigits(trimmed) > 6)
        return QStringLiteral("phone");
    // The pattern takes any single line that starts with ~ or /, so a lone / or ~ is sorted out by
    // the length.
    if (wholeMatch(Path, trimmed) && !trimmed.contains(u"://") && Unicode::graphemeCount(trimmed) > 1)
        return QStringLiteral("path");
    return QStringLiteral("text");
}

bool isSensitive(const QString& text)
{
    const QString trimmed = Unicode::trimmedWithLineBreaks(text);
    if (trimmed.isEmpty() || trimmed.size() > textToolLimit)
        return false;
    // Must come before the white space test, since a key block contains spaces and would otherwise
    // be judged only as a card number.
    if (trimmed.contains(u"-----BEGIN") && trimmed.contains(u"PRIVATE KEY"))
        return true;
    // Past this point the text is a single unbroken token.
    if (hasWhiteSpace(trimmed))
        return looksLikeCardNumber(trimmed);
    const qsizetype length = Unicode::graphemeCount(trimmed);
    if (length > 15) {
        for (const QString& prefix : secretPrefixes()) {
            if (trimmed.startsWith(prefix))
                return true;
        }
    }
    // Must come before the general test below, which turns away anything with a dot, and a web
    // token has two.
    if (wholeMatch(WebToken, trimmed) || looksLikeCardNumber(trimmed))
        return true;
    // What is left is judged by its look alone, so addresses, paths, file and domain names, mail
    // addresses and UUIDs are ruled out first to avoid false alarms.
    if (length < 24 || length > 512 || trimmed.contains(u"://") || trimmed.startsWith(u'/') || trimmed.startsWith(u'~')
        || trimmed.contains(u'.') || trimmed.contains(u'@') || wholeMatch(Uuid, trimmed))
        return false;
    bool lower = false;
    bool upper = false;
    bool number = false;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const char32_t c = Unicode::codePointAt(trimmed, i);
        lower = lower || QChar::isLower(c);
        upper = upper || QChar::isUpper(c);
        number = number || Unicode::hasNumericType(c);
    }
    // Random keys tend to mix all three kinds, while a plain word or a lower-case hex digest lacks
    // at least one of them.
    return lower && upper && number;
}

namespace detail {

JSONValue detectPipe(const PipeCall& call)
{
    if (const auto text = call.value.stringValue())
        return detect(*text);
    // A JSON number needs no pattern; a value that is neither string nor number passes through
    // unchanged.
    return call.value.isNumber() ? JSONValue(QStringLiteral("number")) : call.value;
}

JSONValue sensitivePipe(const PipeCall& call)
{
    // Numbers are tested through their plain text, so a card number that arrives as a JSON number
    // is noticed as well.
    if (call.value.isString() || call.value.isNumber())
        return isSensitive(call.value.plainText());
    return false;
}

JSONValue maskPipe(const PipeCall& call)
{
    static const QString bullets = QStringLiteral("\u2022\u2022\u2022\u2022");
    const QString text = call.value.plainText();
    const int shown = countArgument(call.pipe.args, 0).value_or(maskShown);
    const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(text);
    const qsizetype length = qsizetype(bounds.size()) - 1;
    // The end is shown only when it is less than half of the text: with 4 shown, nine characters
    // reveal four, but eight give just the bullets. A count of zero or less also hides everything.
    // The number of bullets is fixed, so it doesn't tell the length.
    if (shown > 0 && 2 * qsizetype(shown) < length)
        return bullets + text.mid(bounds[size_t(length - shown)]);
    // Short texts end here, the empty one included.
    return bullets;
}

} // namespace detail

} // namespace Formatters
} // namespace merrowby
