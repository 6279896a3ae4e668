// The readers of web texts behind the parse pipe: JSON Web Tokens, URLs and query strings.

#include "core/pipes/Formatters.h"
#include "core/text/Unicode.h"

#include <QRegularExpression>

namespace merrowby {

namespace Formatters {

namespace {

// A token part: Base64 (either alphabet, padded or not) of UTF-8 JSON.
std::optional<JSONValue> tokenPart(const QString& part)
{
    const std::optional<QString> text = decode(part, QStringLiteral("base64"));
    if (!text)
        return std::nullopt;
    return readJSON(*text).value;
}

// A member of another kind counts as absent: a payload whose "exp" is a text, even one made of
// digits, reports no expiry.
JSONValue numberMember(const JSONValue& value, const QString& key)
{
    const JSONValue* member = value.member(key);
    return member && member->isNumber() ? *member : JSONValue();
}

// Percent escapes read as UTF-8; a malformed escape leaves the text as written.
QString percentDecoded(const QString& text)
{
    if (!text.contains(u'%'))
        return text;
    return decode(text, QStringLiteral("url")).value_or(text);
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// ASCII only. QChar::isDigit would also take the digits of other scripts, which a port or a
// percent escape can't hold.
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isHexDigit(QChar c)
{
    return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The characters a URL may hold as written: unreserved, reserved and complete percent escapes.
bool isWellFormedURLText(const QString& text)
{
    static const QStringView allowed = u"-._~:/?#[]@!$&'()*+,;=";
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'%') {
            // Two characters must follow the "%". In "a%4" it stands at 1, and 1 + 2 reaches the
            // size 3, so the text is refused before text[i + 2] is read.
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
                return false;
            i += 2;
            continue;
        }
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && !allowed.contains(c))
            return false;
    }
    return true;
}

// A letter first, then letters, digits, "+", "-" or ".": "svn+ssh" passes, "1http" doesn't.
bool isScheme(QStringView text)
{
    if (text.isEmpty() || !isAsciiLetter(text[0]))
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return isAsciiLetter(c) || isAsciiDigit(c) || c == u'+' || c == u'-' || c == u'.';
    });
}

} // namespace

// Splits the token at its dots and decodes the first two parts; the third is handed on as written,
// still encoded. A token that can't be read gives a default JSONValue rather than a partial
// object.
JSONValue readJWT(const QString& text, const QDateTime& now)
{
    QString token = text;
    // The prefix of an Authorization header, in upper or lower case, is dropped with the spaces
    // after it. It's looked for at the very start, so text with a space before "Bearer" isn't
    // unwrapped.
    if (token.size() >= 7 && token.left(7).toLower() == u"bearer ")
        token = Unicode::trimmed(token.mid(7));
    const QStringList parts = token.split(u'.');
    // Two parts are a token without its signature, which then reads as an empty text.
    if (parts.size() != 2 && parts.size() != 3)
        return JSONValue();
    const std::optional<JSONValue> header = tokenPart(parts[0]);
    if (!header || !header->isObject())
        return JSONValue();
    const std::optional<JSONValue> payload = tokenPart(parts[1]);
    if (!payload)
        return JSONValue();

    const JSONValue expires = numberMember(*payload, QStringLiteral("exp"));
    JSONValue expired;
    // "expired" is set only when there is an expiry, so "not expired" and "doesn't say" stay
    // apart. "exp" counts seconds: with 1700000000, a now of 1700000000500 ms gives 1700000000.5
    // and is expired, while the exact second isn't.
    if (expires.isNumber())
        expired = double(now.toMSecsSinceEpoch()) / 1000 > *expires.numberValue();
    return JSONValue{{QStringLiteral("header"), *header},
                     {QStringLiteral("payload"), *payload},
                     {QStringLiteral("signature"), parts.size() == 3 ? parts[2] : QString()},
                     {QStringLiteral("expires"), expires},
                     {QStringLiteral("issued"), numberMember(*payload, QStringLiteral("iat"))},
                     {QStringLiteral("expired"), expired}};
}

// Splits first and percent-decodes the parts afterwards, so an escaped "%2F" or "%40" ends up
// inside its part and is never taken for a separator.
JSONValue readURL(const QString& text)
{
    if (text.isEmpty() || !isWellFormedURLText(text))
        return JSONValue();
    // The component split of RFC 3986: scheme, authority, path, query, fragment.
    static const QRegularExpression split(QStringLiteral("^([^:/?#]+):(//([^/?#]*))?([^?#]*)(\\?([^#]*))?(#(.*))?$"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch parts = split.match(text);
    if (!parts.hasMatch() || !isScheme(parts.capturedView(1)))
        return JSONValue();

    JSONValue user, password, host, port;
    if (parts.hasCaptured(2)) {
        QString authority = parts.captured(3);
        // The last "@" ends the user info, and the first ":" inside it starts the password:
        // "u:p:q@host" has the user "u" and the password "p:q".
        const qsizetype at = authority.lastIndexOf(u'@');
        if (at >= 0) {
            const QString userInfo = authority.left(at);
            const qsizetype colon = userInfo.indexOf(u':');
            user = percentDecoded(colon < 0 ? userInfo : userInfo.left(colon));
            if (colon >= 0)
                password = percentDecoded(userInfo.mid(colon + 1));
            authority = authority.mid(at + 1);
        }
        // A bracketed IP literal keeps its colons; the port follows the last colon after it.
        const qsizetype close = authority.startsWith(u'[') ? authority.indexOf(u']') : -1;
        if (authority.startsWith(u'[') && close < 0)
            return JSONValue();
        // Searching from the bracket skips the address's own colons: in "[::1]:8080" the search
        // starts at 4 and finds the colon at 5.
        const qsizetype colon = authority.indexOf(u':', close < 0 ? 0 : close);
        QString hostText = colon < 0 ? authority : authority.left(colon);
        if (colon >= 0) {
            const QString digits = authority.mid(colon + 1);
            // At most five digits, so toInt can't overflow before the range check. A colon with
            // nothing after it is accepted and leaves the port unset.
            if (!std::all_of(digits.begin(), digits.end(), isAsciiDigit) || digits.size() > 5)
                return JSONValue();
            if (!digits.isEmpty()) {
                const int value = digits.toInt();
                if (value > 65535)
                    return JSONValue();
                port = value;
            }
        }
        if (close >= 0) {
            // The bracket has to end the host: "[::1]x" is refused.
            if (close != hostText.size() - 1)
                return JSONValue();
            hostText = hostText.mid(1, hostText.size() - 2);
        }
        host = percentDecoded(hostText);
    }
    // Passed on undecoded, because queryPairs has to split at "&" and "=" before it decodes.
    const QString query = parts.captured(6);
    const std::vector<std::pair<QString, QString>> pairs = queryPairs(query);
    // "params" keeps repeated names as separate entries in their written order; "query" gathers
    // them under one key.
    JSONArray params;
    params.reserve(pairs.size());
    for (const auto& [name, value] : pairs)
        params.push_back(JSONValue{{QStringLiteral("name"), name}, {QStringLiteral("value"), value}});
    return JSONValue{{QStringLiteral("scheme"), parts.captured(1)},
                     {QStringLiteral("user"), user},
                     {QStringLiteral("password"), password},
                     {QStringLiteral("host"), host},
                     {QStringLiteral("port"), port},
                     {QStringLiteral("path"), percentDecoded(parts.captured(4))},
                     {QStringLiteral("query"), queryObject(pairs)},
                     {QStringLiteral("params"), JSONValue(std::move(params))},
                     {QStringLiteral("fragment"),
                      parts.hasCaptured(7) ? JSONValue(percentDecoded(parts.captured(8))) : JSONValue()}};
}

// Takes a bare query, one starting with "?", or a whole URL or path. In a bare query such as
// "a=1?2" the later "?" belongs to the value and nothing is cut.
JSONValue readQuery(const QString& text)
{
    QString query = text;
    if (query.startsWith(u'?'))
        query.remove(0, 1);
    else if ((query.contains(u"://") || query.startsWith(u'/')) && query.contains(u'?'))
        query = query.mid(query.indexOf(u'?') + 1);
    const qsizetype hash = query.indexOf(u'#');
    if (hash >= 0)
        query.truncate(hash);
    return queryObject(queryPairs(query));
}

std::vector<std::pair<QString, QString>> queryPairs(const QString& text)
{
    std::vector<std::pair<QString, QString>> pairs;
    // "+" becomes a space before the escapes are read, so an escaped plus survives: "a%2Bb+c"
    // gives "a+b c".
    const auto decoded = [](QStringView part) { return percentDecoded(part.toString().replace(u'+', u' ')); };
    for (const QStringView piece : QStringView(text).split(u'&', Qt::SkipEmptyParts)) {
        // Only the first "=" separates, so "a=b=c" has the value "b=c". A piece without one is a
        // key with an empty text, and a piece with an empty key, like "=x", is dropped.
        const qsizetype equals = piece.indexOf(u'=');
        QString key = decoded(equals < 0 ? piece : piece.left(equals));
        if (key.isEmpty())
            continue;
        pairs.emplace_back(std::move(key), equals < 0 ? QString() : decoded(piece.mid(equals + 1)));
    }
    return pairs;
}

// A key seen once gives a text and a repeated one a list: "tag=a&x=1&tag=b" becomes "tag" with
// ["a", "b"] and "x" with "1".
JSONValue queryObject(const std::vector<std::pair<QString, QString>>& pairs)
{
    // Values gathered per key in order of first appearance, then made into texts or lists.
    std::vector<std::pair<QString, JSONArray>> gathered;
    QHash<QString, size_t> index;
    for (const auto& [key, value] : pairs) {
        // Keys that differ only in how their accents are composed are gathered as one, under the
        // spelling that came first.
        const QString normal = Unicode::nfc(key);
        const auto it = index.constFind(normal);
        if (it == index.constEnd()) {
            // Must come before the push_back: the size at this moment is the position the new
            // entry will get.
            index.insert(normal, gathered.size());
            gathered.push_back({key, JSONArray{value}});
        } else {
            gathered[*it].second.push_back(value);
        }
    }
    std::vector<JSONObject::Member> members;
    members.reserve(gathered.size());
    for (auto& [key, values] : gathered)
        members.push_back({key, values.size() == 1 ? std::move(values.front()) : JSONValue(std::move(values))});
    return JSONObject::fromMembers(std::move(members));
}

} // namespace Formatters
} // namespace merrowby
