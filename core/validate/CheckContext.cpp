/*
 * Records the findings of one validation, reads JSON values with their type and range checks, and
 * caches what the checks ask for again and again. A reader returns the value or, after recording
 * wrong_type, nothing, so a caller goes on only with what has the right shape. Findings and needs
 * are appended in the order the checks run, so that order is also the order of the lists. The
 * lookups over declared actions build their tables on the first question, so the declarations must
 * be complete before anything asks. Parsed texts and literals stay in maps owned by the context,
 * which hand out references instead of copies.
 */
#include "core/expr/Bindings.h"
#include "core/text/Unicode.h"
#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckWords_p.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace merrowby {

using CheckWords::didYouMean;
using CheckWords::isName;
using CheckWords::joinPath;
using CheckWords::listed;
using CheckWords::MemberPath;
using CheckWords::quotedList;

namespace {

// A number with a fraction as a double prints by default: the shortest text that reads back
// as the same double, in exponent form only below 1e-4 ("2.5", "0.0001", "1e-05").
QString fractionText(double number)
{
    // Room enough because the one caller passes numbers with a fraction: these lie below 2^52 in
    // size, so even the fixed form is a few dozen characters at most. A huge whole number in fixed
    // form could need over 300.
    char buffer[64];
    const std::chars_format format =
        std::fabs(number) < 1e-4 ? std::chars_format::scientific : std::chars_format::fixed;
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number, format);
    // to_chars writes no closing null, so the length has to come from the end pointer.
    return QString::fromLatin1(buffer, qsizetype(result.ptr - buffer));
}

// The text with its first user-perceived character upper-cased.
QString capitalised(const QString& text)
{
    if (text.isEmpty())
        return text;
    // The second boundary is where the first character ends, which is why an empty text must leave
    // earlier. The rest is cut from the original text, so an upper-case form of another length
    // shifts nothing: "a show_ui request" becomes "A show_ui request".
    const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(text);
    return Unicode::toUpper(text.left(bounds[1])) + text.mid(bounds[1]);
}

} // namespace

bool Declarations::declaresAction(const QString& name) const
{
    // Filled once and not refreshed: a name added to actionNames after the first call would not be
    // found.
    if (!m_actionSet)
        m_actionSet.emplace(actionNames.cbegin(), actionNames.cend());
    return m_actionSet->contains(name);
}

const QStringList& Declarations::argNames(const QString& action) const
{
    // An action without args gets an empty list stored too, so it is sorted only once. The
    // reference points into a hash that grows with each new action asked about, so use it before
    // asking about another.
    auto found = m_argNames.find(action);
    if (found == m_argNames.end())
        found = m_argNames.insert(action, Unicode::sortedByCodePoints(argsOf(action).keys()));
    return *found;
}

const QMap<QString, QString>& Declarations::argsOf(const QString& action) const
{
    // Gives the reference something lasting to point at when the action declares no args.
    static const QMap<QString, QString> none;
    if (!m_argTypes) {
        m_argTypes.emplace();
        m_argTypes->reserve(actionArgs.size());
        for (auto entry = actionArgs.cbegin(); entry != actionArgs.cend(); ++entry)
            m_argTypes->insert(entry.key(), entry.value());
    }
    const auto found = m_argTypes->constFind(action);
    return found == m_argTypes->cend() ? none : *found;
}

// Inside the parentheses each name means the parameter, not the member of the same name, so the
// moves empty the parameters. The members are const and can't be set later.
CheckContext::CheckContext(JSONValue document, QMap<QString, QByteArray> files, bool showUI)
    : document(std::move(document)),
      files(std::move(files)),
      showUI(showUI)
{}

// MARK: - Recording

void CheckContext::error(const QString& path, const QString& code, const QString& message,
                         std::optional<QStringList> allowed)
{
    errors.emplace_back(path, code, message, std::move(allowed));
}

void CheckContext::warning(const QString& path, const QString& code, const QString& message,
                           std::optional<QStringList> allowed)
{
    warnings.emplace_back(path, code, message, std::move(allowed));
}

void CheckContext::wrongType(const QString& path, const QString& expected, const JSONValue& found)
{
    error(path, QStringLiteral("wrong_type"),
          QStringLiteral("Expected ") + expected + QStringLiteral(", found ") + CheckWords::found(found));
}

bool CheckContext::declares(const Permission& permission) const
{
    // Compares whole permissions, so a declared one that is merely similar or broader doesn't
    // count here.
    return std::any_of(permissions.begin(), permissions.end(),
                       [&](const DeclaredPermission& entry) { return entry.permission == permission; });
}

void CheckContext::need(const PermissionNeed& permission, const QString& path)
{
    // Repeats are kept, each with the path that caused it.
    needs.push_back(Need{permission, path});
}

// MARK: - Reading values

const JSONObject* CheckContext::object(const JSONValue& value, const MemberPath& path, const QString& expected)
{
    // An empty object still gives a pointer; null means only that the value is no object, and that
    // has then been reported.
    const JSONObject* members = value.objectValue();
    if (!members)
        wrongType(path, expected, value);
    return members;
}

const JSONArray* CheckContext::array(const JSONValue& value, const MemberPath& path, const QString& expected)
{
    const JSONArray* elements = value.arrayValue();
    if (!elements)
        wrongType(path, expected, value);
    return elements;
}

void CheckContext::boolean(const JSONValue& value, const MemberPath& path)
{
    if (!value.isBool())
        wrongType(path, QStringLiteral("true or false"), value);
}

std::optional<QString> CheckContext::text(const JSONValue& value, const MemberPath& path, std::optional<qsizetype> max)
{
    std::optional<QString> found = value.stringValue();
    if (!found) {
        wrongType(path, QStringLiteral("text"), value);
        return std::nullopt;
    }
    if (max) {
        // Counts what a reader sees as characters, not UTF-16 units: a letter with a combining
        // accent is one. With a limit of 40, 40 pass and 41 are reported.
        const qsizetype count = Unicode::graphemeCount(*found);
        if (count > *max)
            error(path, QStringLiteral("too_long"),
                  QStringLiteral("Text is %1 characters; the limit is %2").arg(count).arg(*max));
    }
    return found;
}

std::optional<double> CheckContext::number(const JSONValue& value, const MemberPath& path, std::optional<double> min,
                                           std::optional<double> max, bool whole)
{
    const std::optional<double> found = value.numberValue();
    if (!found) {
        wrongType(path, whole ? QStringLiteral("a whole number") : QStringLiteral("a number"), value);
        return std::nullopt;
    }
    const double n = *found;
    // These tests don't exclude one another, and both limits are inclusive. With `whole` and a
    // minimum of 1, 0.5 rounds to 1, differs from it and gives wrong_type, then out_of_range as
    // well; 1 gives neither.
    if (whole && std::round(n) != n)
        error(path, QStringLiteral("wrong_type"), QStringLiteral("Expected a whole number, found ") + fractionText(n));
    if (min && n < *min)
        error(path, QStringLiteral("out_of_range"),
              JSONValue::numberText(n) + QStringLiteral(" is too small; the minimum is ")
                  + JSONValue::numberText(*min));
    if (max && n > *max)
        error(path, QStringLiteral("out_of_range"),
              JSONValue::numberText(n) + QStringLiteral(" is too large; the maximum is ")
                  + JSONValue::numberText(*max));
    return found;
}

void CheckContext::oneOf(const JSONValue& value, const QStringList& allowed, const MemberPath& path)
{
    const std::optional<QString> word = value.stringValue();
    if (!word) {
        wrongType(path, QStringLiteral("one of ") + quotedList(allowed), value);
        return;
    }
    // Exactly as listed: a canonically equivalent spelling is still another word.
    if (allowed.contains(*word))
        return;
    // The allowed words go into the finding as a list too, besides the suggestion in the message.
    error(path, QStringLiteral("invalid_value"),
          u'\'' + *word + QStringLiteral("' is not allowed here.") + didYouMean(*word, allowed), allowed);
}

bool CheckContext::allowsAll(const JSONObject& members, const QStringList& allowed)
{
    // True for an object without keys.
    return std::all_of(members.begin(), members.end(),
                       [&](const JSONObject::Member& member) { return listed(allowed, member.key); });
}

bool CheckContext::allowsAll(const JSONObject& members, const WordIndex& allowed)
{
    return std::all_of(members.begin(), members.end(),
                       [&](const JSONObject::Member& member) { return allowed.contains(member.key); });
}

void CheckContext::unknownKeys(const JSONObject& members, const QStringList& allowed, const MemberPath& path,
                               const QString& where)
{
    // Nearly always every key is allowed: only then is nothing sorted, and no path joined.
    if (allowsAll(members, allowed))
        return;
    const QString at = path.text();
    // Sorted so that the findings don't follow the order of the object's keys.
    const QStringList keys = Unicode::sortedByCodePoints(members.keys());
    for (const QString& key : keys) {
        // The test above tells only that some key is unknown, not which, so each is looked up
        // again.
        if (allowed.contains(key))
            continue;
        error(joinPath(at, key), QStringLiteral("unknown_key"),
              QStringLiteral("Unknown key '") + key + QStringLiteral("' in ") + where + u'.' + didYouMean(key, allowed),
              allowed);
    }
}

void CheckContext::requireKeys(const JSONObject& members, const QStringList& required, const MemberPath& path,
                               const QString& what)
{
    for (const QString& key : required) {
        // Only the key's presence counts here; its value is left to other checks. The finding is
        // placed at the path the key would have, not at the object's.
        if (!members.contains(key))
            error(MemberPath(path, key), QStringLiteral("missing_key"),
                  capitalised(what) + QStringLiteral(" needs '") + key + u'\'');
    }
}

// MARK: - Parsed texts

const CheckContext::ParsedText& CheckContext::parsedText(const QString& text)
{
    // One hashing of the text, whether it was parsed before or not.
    const auto [place, isNew] = m_parsedTexts.try_emplace(text);
    // The entry is built inside the map and filled through this reference, as it can't be copied.
    // Growing an unordered_map doesn't move its entries, so references given out earlier stay
    // valid.
    ParsedText& entry = place->second;
    // Holds for texts that failed as well: their entry keeps the error and has no expression.
    if (!isNew)
        return entry;
    // Shared with what drew or checked the same text before; only a text that doesn't parse is
    // read again, for its error.
    entry.expression = Bindings::parsedOnce(text);
    if (entry.expression)
        entry.bindings = entry.expression->ownBindings(); // they point into the expression the entry holds
    else
        entry.error = Bindings::parse(text).error;
    return entry;
}

const Binding* CheckContext::wholeBinding(const QString& text)
{
    // Null covers both a text that doesn't parse and one that is more than a single binding.
    // Nothing is recorded, so a caller that must tell them apart asks parsedText.
    const ParsedText& parsed = parsedText(text);
    return parsed.expression ? parsed.expression->bindingValue() : nullptr;
}

std::optional<QString> CheckContext::boundKey(const JSONValue& bind)
{
    const std::optional<QString> text = bind.stringValue();
    const Binding* binding = text ? wholeBinding(*text) : nullptr;
    // A binding that goes on below its root, as $draft.title does, names no key of its own and
    // gives none, just like a value that isn't text.
    if (!binding || !binding->path.isEmpty())
        return std::nullopt;
    return binding->root;
}

const Expression& CheckContext::literal(const QString& text)
{
    // Looked up first because emplace would have its argument built on each call, even for a text
    // already held.
    if (const auto found = m_literals.find(text); found != m_literals.end())
        return found->second;
    return m_literals.emplace(text, Expression::literal(text)).first->second;
}

bool CheckContext::checkName(const QString& name, const CheckWords::MemberPath& path, const QString& kind)
{
    // Returns whether the name is usable, so a caller can skip what depends on it once the finding
    // is recorded.
    if (isName(name))
        return true;
    error(path, QStringLiteral("invalid_name"),
          kind + QStringLiteral(" '") + name
              + QStringLiteral("' must start with a letter or '_' and use only letters, digits, "
                               "'_' or '-' (max 40)"));
    return false;
}
} // namespace merrowby
