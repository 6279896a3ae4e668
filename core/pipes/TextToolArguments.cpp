// The argument checks of the text tools, and the word lists their messages print.

#include "core/pipes/Formatters.h"
#include "core/pipes/PipeChecks_p.h"
#include "core/pipes/Regex_p.h"

#include <algorithm>

namespace merrowby {

namespace Formatters {

namespace {

using Args = std::vector<PipeArg>;

// Refuses a binding, for arguments that must be written out in the document.
bool isText(const PipeArg& arg)
{
    return arg.kind() == PipeArg::Kind::String;
}

bool isTextOrBinding(const PipeArg& arg)
{
    return arg.kind() == PipeArg::Kind::String || arg.kind() == PipeArg::Kind::Binding;
}

// The comparison is exact, so 'Snake' is not accepted for 'snake'.
bool isTextIn(const PipeArg& arg, const QStringList& words)
{
    const QString* text = arg.stringValue();
    return text && words.contains(*text);
}

// "The pattern is empty" or the invalid-pattern sentence; none for a pattern that compiles.
std::optional<QString> patternProblem(const QString& pattern)
{
    if (pattern.isEmpty())
        return QStringLiteral("The pattern is empty");
    // Compiled only to learn whether ICU accepts it; the temporary matcher is closed again at the
    // end of the condition.
    if (!detail::Regex::compile(pattern))
        return u'\'' + pattern
               + QStringLiteral("' isn't a valid regular expression (ICU syntax, as in most "
                                "languages: \\d+, (\\w+)@, (?i)abc)");
    return std::nullopt;
}

} // namespace

namespace detail {

// Like the other checks here, returns the message to show, or none when the arguments are fine.
// One text serves both sides; two are the text before and the text after.
std::optional<QString> wrapProblem(const Args& args)
{
    // The test for an empty list is needed because all_of holds for a list without elements.
    const bool fine = !args.empty() && args.size() <= 2 && std::all_of(args.begin(), args.end(), isText);
    if (fine)
        return std::nullopt;
    return QStringLiteral("'wrap' takes the text to put on both sides, or what goes before and "
                          "after: wrap:'\"' or wrap:'(':')'");
}

// The checks run from the first argument to the last, and the first that fails supplies the
// message. A single argument passes: the missing new text is then read as empty, so the copies
// found are removed.
std::optional<QString> replaceProblem(const Args& args)
{
    // Written in document syntax, where a backslash inside quotes is doubled.
    static const QString examples = QStringLiteral("replace:'old':'new' (every copy), replace:$find:$with, or "
                                                   "replace:'(\\\\w+)@':'$1 at ':'regex' ($1 is the first group)");
    // The order of the tests matters: args[0] may be read only once the list is known not to be
    // empty.
    if (args.empty() || args.size() > 3 || !isTextOrBinding(args[0]))
        return QStringLiteral("'replace' takes what to find and what to put instead, e.g. ") + examples;
    if (args.size() >= 2 && !isTextOrBinding(args[1]))
        return QStringLiteral("The second argument of 'replace' is the new text or a binding, e.g. ") + examples;
    if (args.size() == 3) {
        // This is the same exact word that replaced() looks for when it turns on the
        // regular-expression mode, so the two must change together.
        const QString* mode = args[2].stringValue();
        if (!mode || *mode != QStringLiteral("regex"))
            return QStringLiteral("The third argument of 'replace' can only be 'regex', e.g. ") + examples;
        // Only the regular-expression mode reads the first argument as a pattern; a binding is
        // known only when the app runs.
        if (const QString* pattern = args[0].stringValue())
            return patternProblem(*pattern);
    }
    return std::nullopt;
}

std::optional<QString> matchesProblem(const Args& args)
{
    if (args.size() != 1 || !isTextOrBinding(args[0]))
        return QStringLiteral("'matches' takes one regular expression, as text or a binding: "
                              "matches:'\\\\d+' or matches:$pattern");
    // A binding has no text to compile at this point and passes unchecked; should it turn out
    // empty at run time, matchesPipe answers with an empty list.
    if (const QString* pattern = args[0].stringValue())
        return patternProblem(*pattern);
    return std::nullopt;
}

std::optional<QString> caseProblem(const Args& args)
{
    if (args.size() == 1 && isTextIn(args[0], caseStyles()))
        return std::nullopt;
    // The message prints the same list the check uses, so a style added to caseStyles() is
    // accepted and named at once.
    return QStringLiteral("'case' takes one of ") + caseStyles().join(QStringLiteral(", "))
           + QStringLiteral(", e.g. case:'snake' (hello_world)");
}

// Exactly one argument, and it may be a binding, since the text to compare with is seldom known
// when the document is written.
std::optional<QString> diffProblem(const Args& args)
{
    if (args.size() == 1 && isTextOrBinding(args[0]))
        return std::nullopt;
    return QStringLiteral("'diff' takes the text to compare with, usually a binding: "
                          "$before | diff:$after");
}

// The format must be written out as one of parseFormats(), and the second argument is checked only
// after that.
std::optional<QString> parseProblem(const Args& args)
{
    if (args.empty() || args.size() > 2 || !isTextIn(args[0], parseFormats()))
        return QStringLiteral("'parse' takes a format, e.g. parse:'json' (one of ")
               + parseFormats().join(QStringLiteral(", "))
               + QStringLiteral("), or parse:'json':'error' for why it isn't valid");
    if (args.size() == 2) {
        // The formats that can report why a text isn't valid are a subset of parseFormats(), so
        // the format is tested a second time: parse:'json':'error' passes, while
        // parse:'url':'error' gets the message below.
        static const QStringList reportingFormats{QStringLiteral("json"), QStringLiteral("yaml"),
                                                  QStringLiteral("toml")};
        const QString* flag = args[1].stringValue();
        if (!flag || *flag != QStringLiteral("error") || !isTextIn(args[0], reportingFormats))
            return QStringLiteral("Only parse:'json', parse:'yaml' and parse:'toml' take a second "
                                  "argument, 'error' (the reason it isn't valid, or null)");
    }
    return std::nullopt;
}

} // namespace detail

// The list gives the order of the words in the message of 'case'. Each style needs its own branch
// in cased(); one listed here without a branch would pass the check and leave the text as it was.
const QStringList& caseStyles()
{
    static const QStringList list{"title", "sentence", "camel", "pascal", "snake", "kebab", "constant"};
    return list;
}

const QStringList& parseFormats()
{
    // Built once, on first use, and kept until the program ends, so callers can hold on to the
    // reference.
    static const QStringList list{"json", "yaml",  "toml", "jwt",  "url",  "query", "php",
                                  "date", "color", "cron", "uuid", "ulid", "feed"};
    return list;
}

} // namespace Formatters
} // namespace merrowby
