/*
 * Runs an app document through its gates in a fixed order: size, JSON syntax, repeated keys, then
 * the rules of DocumentChecker. The first gate that fails ends the run with a single error, so the
 * later ones can rely on a bounded, parsed document. The overloads for parsed documents skip the
 * gates their input has already met and join the same path at checkWithinLimit. Each run builds
 * its own CheckContext, which the checker fills with errors and warnings that are then moved into
 * the result. A show_ui request has its own checker but collects its findings the same way.
 */
#include "core/validate/Validator.h"

#include "core/catalogue/Catalogue.h"
#include "core/text/Unicode.h"
#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckShowUI_p.h"
#include "core/validate/DocumentCheck_p.h"

#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

namespace merrowby {

namespace {

ValidationResult refused(const QString& code, const QString& message)
{
    return ValidationResult({Issue(QString(), code, message)});
}

// A key's text from its bytes, both quotes included: read as a JSON string so that escapes
// are resolved, else as UTF-8 with bad sequences replaced.
QString keyText(QByteArrayView quoted)
{
    // The span must hold both quotes, so its size is at least 2; an empty key gives an empty inner
    // part.
    const QByteArrayView inner = quoted.sliced(1, quoted.size() - 2);
    const bool plain =
        std::all_of(inner.begin(), inner.end(), [](char c) { return c >= 0x20 && c < 0x7f && c != '\\'; });
    // Printable ASCII without a backslash has nothing to resolve, so the common key avoids the
    // JSON parser.
    if (plain)
        return QString::fromLatin1(inner);
    if (const std::optional<JSONValue> value = JSONValue::parse(quoted))
        if (const std::optional<QString> text = value->stringValue())
            return *text;
    // Reached only when the parser refuses the string; this text keeps its quotes, unlike the two
    // results above.
    return QString::fromUtf8(quoted);
}

ValidationResult tooLarge(qsizetype bytes)
{
    return refused(QStringLiteral("too_large"), QStringLiteral("The app is %1 KB; the limit is %2 KB. Move long text "
                                                               "out of scripts or cards.")
                                                    .arg(bytes / 1024)
                                                    .arg(Catalogue::maxAppBytes / 1024));
}

// A parsed document already known to be within the size limit.
ValidationResult checkWithinLimit(const JSONValue& document, const QMap<QString, QByteArray>& files)
{
    // The context outlives the checker and owns the lists, which is why they can be moved out once
    // check() is done.
    CheckContext context(document, files);
    DocumentChecker(context).check();
    return ValidationResult(std::move(context.errors), std::move(context.warnings));
}

} // namespace

ValidationResult Validator::check(const QByteArray& data, const QMap<QString, QByteArray>& files)
{
    return readAndCheck(data, files).result;
}

Validator::ReadAndChecked Validator::readAndCheck(const QByteArray& data, const QMap<QString, QByteArray>& files)
{
    // Tested before parsing, so oversized bytes cost no parse. A document of exactly maxAppBytes
    // passes.
    if (data.size() > Catalogue::maxAppBytes)
        return {tooLarge(data.size()), std::nullopt};

    // One reading gives the document and its first repeated key.
    JSONParseError parseError;
    std::optional<QString> repeated;
    std::optional<JSONValue> document = JSONValue::parseNotingRepeatedKey(data, &parseError, repeated);
    if (!document)
        return {
            refused(QStringLiteral("invalid_json"), QStringLiteral("Not valid JSON: ") + decodingErrorText(parseError)),
            std::nullopt};

    // The bytes did parse, so the document goes back with the error, unlike in the two refusals
    // above.
    if (repeated)
        return {refused(QStringLiteral("duplicate_key"),
                        QStringLiteral("Key '") + *repeated
                            + QStringLiteral("' appears twice in the same object. Keep one")),
                std::move(document)};

    // Its compact form is never longer than the bytes it was read from: no second size check.
    ValidationResult result = checkWithinLimit(*document, files);
    return {std::move(result), std::move(document)};
}

Validator::ReadAndChecked Validator::readAndCheck(const JSONValue& document, const QMap<QString, QByteArray>& files)
{
    const std::optional<JSONValue::ReadBack> back = document.readBack();
    // What would not read back is refused by reading its bytes.
    if (!back)
        return readAndCheck(document.encoded(false), files);
    // Picks the ReadBack overload, which measures the size already known instead of encoding
    // again.
    return readAndCheck(*back, files);
}

Validator::ReadAndChecked Validator::readAndCheck(const JSONValue::ReadBack& back,
                                                  const QMap<QString, QByteArray>& files)
{
    // Refused as its bytes would be, from their size alone.
    if (back.encodedSize > Catalogue::maxAppBytes)
        return {tooLarge(back.encodedSize), std::nullopt};
    // The value checked and returned is the one read back, not the caller's own document.
    return {checkWithinLimit(back.value, files), back.value};
}

ValidationResult Validator::checkShowUI(const JSONValue& request)
{
    CheckContext context(JSONValue(), {}, true);
    ShowUIChecker(context).checkRequest(request);
    return ValidationResult(std::move(context.errors), std::move(context.warnings));
}

ValidationResult Validator::check(const JSONValue& document, const QMap<QString, QByteArray>& files)
{
    const QByteArray compact = document.encoded(false);
    // The byte overload meets its size gate first and refuses there, so the files are never looked
    // at and an empty map will do.
    if (compact.size() > Catalogue::maxAppBytes)
        return check(compact, QMap<QString, QByteArray>());
    return checkWithinLimit(document, files);
}

QString Validator::decodingErrorText(const JSONParseError& error)
{
    return error.message;
}

std::optional<QString> Validator::duplicateKey(const QByteArray& data)
{
    // One object or array still open at the scan position. expectsKey tells a key from a string
    // value: it is true after '{' and after a comma in an object, false once the key is read.
    struct Container {
        bool isObject;
        bool expectsKey;
        QSet<QString> keys; // composed forms: canonically equivalent keys are one key
    };
    std::vector<Container> open;
    const qsizetype n = data.size();
    qsizetype i = 0;
    while (i < n) {
        const char c = data[i];
        switch (c) {
        case '{':
            open.push_back({true, true, {}});
            break;
        case '[':
            open.push_back({false, false, {}});
            break;
        case '}':
        case ']':
            // A closing bracket with nothing open is passed over, so malformed input can't pop an
            // empty stack.
            if (!open.empty())
                open.pop_back();
            break;
        case ',':
            if (!open.empty() && open.back().isObject)
                open.back().expectsKey = true;
            break;
        case '"': {
            qsizetype close = i + 1;
            // A backslash takes the next byte with it, so an escaped quote doesn't end the string.
            // The step of 2 can land beyond n, hence the test with >= below.
            while (close < n && data[close] != '"')
                close += data[close] == '\\' ? 2 : 1;
            if (close >= n)
                return std::nullopt; // unclosed: nothing after it can be a key
            if (!open.empty() && open.back().isObject && open.back().expectsKey) {
                const QString key = keyText(QByteArrayView(data).sliced(i, close - i + 1));
                Container& top = open.back();
                // Keys are compared in composed form, so "é" as one code point and as "e" plus a
                // combining accent count as a repeat; the key returned is the spelling found
                // second.
                const QString composed = Unicode::nfc(key);
                if (top.keys.contains(composed))
                    return key;
                top.keys.insert(composed);
                top.expectsKey = false;
            }
            i = close + 1;
            // i already stands past the closing quote; falling through to ++i would skip a byte,
            // perhaps a comma or bracket.
            continue;
        }
        default:
            break;
        }
        ++i;
    }
    return std::nullopt;
}
} // namespace merrowby
