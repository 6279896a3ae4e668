// Checks of texts that may hold bindings, of binding roots and paths, of action names, state
// keys and icon names. Every finding lands at the path of the document value itself, never at
// a place inside its text, so an agent can find the value it has to fix.

#include "core/catalogue/Catalogue.h"
#include "core/expr/Bindings.h"
#include "core/pipes/Formatters.h"
#include "core/pipes/PipeTable.h"
#include "core/text/Unicode.h"
#include "core/validate/CheckTexts_p.h"
#include "core/validate/CheckWords_p.h"

#include <algorithm>

namespace merrowby {

using CheckWords::didYouMean;
using CheckWords::joinPath;
using CheckWords::MemberPath;

namespace {

// Takes the list by value so that it can be moved into the sort. The names offered in findings
// thus come in one order, whichever container held them.
QStringList sortedNames(QStringList names)
{
    return Unicode::sortedByCodePoints(std::move(names));
}

QStringList sortedNames(const std::set<QString>& names)
{
    // The set is already ordered, but by UTF-16 code units, which isn't code point order beyond
    // U+FFFF: U+1F600 starts with the unit D83D and sorts before U+FF5E there, though its code
    // point is higher. Hence the second sort.
    return sortedNames(QStringList(names.begin(), names.end()));
}

QStringList withDollar(const QStringList& names)
{
    // Keeps the order it is given, so callers sort the bare names first: "count", "title" become
    // "$count", "$title".
    QStringList roots;
    roots.reserve(names.size());
    for (const QString& name : names)
        roots.append(u'$' + name);
    return roots;
}

} // namespace

// Keeps nothing but the reference: parsed texts and findings live in the context, so several
// checkers made on one context work on the same ones. The context must outlive them.
TextChecker::TextChecker(CheckContext& context) : m_context(context) {}

// MARK: - Text or binding

const Expression* TextChecker::checkTextOrBinding(const JSONValue& value, const MemberPath& path,
                                                  const BindingContext& context)
{
    // Numbers and booleans count as their plain text, so "count": 3 is fine. The result points
    // into the context and isn't the caller's to delete. A caller that wants real text has to test
    // for it first, as checkSymbol does.
    if (value.isBool() || value.isNumber())
        return &m_context.literal(value.plainText());
    const std::optional<QString> text = value.stringValue();
    // Null, arrays and objects end here. A null result from this method means that a finding has
    // been recorded at `path`, so callers needn't add their own.
    if (!text) {
        m_context.wrongType(path, QStringLiteral("text or a binding"), value);
        return nullptr;
    }
    // Must stay a reference: cleanIn is written back to this entry further down, and a copy would
    // lose it.
    const CheckContext::ParsedText& parsed = m_context.parsedText(*text);
    if (!parsed.expression) {
        // The parser's offset counts from 0 and the message from 1, so offset 4 is shown as
        // character 5.
        m_context.error(path, QStringLiteral("bad_binding"),
                        parsed.error.message + QStringLiteral(" (at character ")
                            + QString::number(parsed.error.offset + 1) + QStringLiteral(" of \"") + *text
                            + QStringLiteral("\")"));
        return nullptr;
    }
    // A text found clean is skipped when it turns up again in an equal binding context. The
    // context has to match because "$item.name" is fine inside a list template and wrong outside
    // it. Only the BindingContext is compared, so the declarations and showUI must be settled
    // before the first check; a later change wouldn't cause a new look at a clean text.
    if (parsed.bindings.empty() || parsed.cleanIn == context)
        return &*parsed.expression;
    // The sum before and after tells whether the bindings added a finding, which works as long as
    // both lists only grow during the checks.
    const size_t findings = m_context.errors.size() + m_context.warnings.size();
    // Bindings standing as pipe arguments are the pipes' business, not the text's.
    for (const Binding* binding : parsed.bindings)
        checkBinding(*binding, path, context);
    // Only a clean result is remembered. A text with a wrong binding is checked again wherever it
    // stands, so each place gets a finding at its own path.
    if (m_context.errors.size() + m_context.warnings.size() == findings)
        parsed.cleanIn = context;
    // Comes back even when a binding was wrong, since the text did parse; callers can still ask
    // for its kind or its bindings.
    return &*parsed.expression;
}

// The root with its path and each pipe are judged separately, so a wrong root doesn't hide a wrong
// pipe: one binding can give several findings, all at the same document path.
void TextChecker::checkBinding(const Binding& binding, const MemberPath& path, const BindingContext& context)
{
    checkBindingPath(binding.root, binding.path, path, context);
    const QStringList& pipeNames = Formatters::names();
    for (const Pipe& pipe : binding.pipes) {
        // A known pipe's arguments are judged by the pipe's own argument check.
        if (Formatters::findPipe(pipe.name)) {
            const std::optional<QString> problem = Formatters::argumentProblem(pipe.name, pipe.args);
            if (problem)
                m_context.error(path, QStringLiteral("bad_formatter_args"), *problem);
            // Goes on to the next pipe whether or not the arguments were right; what follows is
            // for names that findPipe doesn't know.
            continue;
        }
        m_context.error(path, QStringLiteral("unknown_formatter"),
                        QStringLiteral("Unknown formatter '") + pipe.name + QStringLiteral("' in ") + binding.pathText()
                            + u'.' + didYouMean(pipe.name, pipeNames),
                        pipeNames);
    }
}

// MARK: - Binding roots and paths

QStringList TextChecker::availableRoots(const BindingContext& context) const
{
    // Builds the list offered with root errors: the document's own state keys, then step results,
    // then the built-in roots that can be read here. It has to agree with checkBindingPath, or an
    // error would suggest a root that is itself refused. For instance, `$settings` is offered only
    // outside show_ui and when a setting is declared.
    const Declarations& declared = m_context.declared;
    QStringList roots = withDollar(sortedNames(declared.stateTypes.keys()));
    roots += withDollar(sortedNames(context.results));
    if (m_context.showUI) {
        roots.append(QStringLiteral("$ui.<name>"));
    } else {
        if (!declared.settingTypes.isEmpty())
            roots.append(QStringLiteral("$settings.<key>"));
        if (!declared.sourceNames.empty())
            roots.append(QStringLiteral("$meta.<source>.updated|error|status"));
        if (!declared.actionNames.isEmpty())
            roots.append(QStringLiteral("$running.<action>"));
        if (!declared.jobNames.isEmpty())
            roots.append(QStringLiteral("$job.<action>.status|progress|done|total|started|ended|error"));
    }
    // Tests that the set exists, not that it has names: an action with an empty set of args still
    // lists "$args.<name>".
    if (context.args)
        roots.append(QStringLiteral("$args.<name>"));
    if (context.params)
        roots.append(QStringLiteral("$params.<name>"));
    if (context.inTemplate) {
        roots.append(QStringLiteral("$item"));
        roots.append(QStringLiteral("$index"));
    }
    roots.append(QStringLiteral("$now"));
    return roots;
}

// For roots that exist but can't be read in this place. The allowed list is worked out for the
// same context, so it shows what can be read there instead.
void TextChecker::unavailableRoot(const QString& message, const MemberPath& path, const BindingContext& context)
{
    m_context.error(path, QStringLiteral("unavailable_root"), message, availableRoots(context));
}

// The document's own names are tried first, then the built-in roots by name. Within a built-in
// branch the tests go from the widest to the narrowest (can the root be read here, is there a
// path, is the name known), and apart from `$meta` the first failure is the only one reported.
void TextChecker::checkBindingPath(const QString& root, const QStringList& bindingPath, const MemberPath& path,
                                   const BindingContext& context)
{
    const Declarations& declared = m_context.declared;
    // value() gives an empty string past the end of the list, so the branches test the path's
    // length before they look up `first` or `second`; otherwise a bare `$settings` would be
    // reported as a setting with an empty name.
    const QString first = bindingPath.value(0);
    const QString second = bindingPath.value(1);
    // `allowed` is optional because some mistakes have no list of choices: `$now` has no fields,
    // and `$ui` names aren't known here.
    const auto fail = [&](const char* code, const QString& message, std::optional<QStringList> allowed) {
        m_context.error(path, QString::fromLatin1(code), message, std::move(allowed));
    };
    const auto cantReadInShowUI = [&] {
        unavailableRoot(QStringLiteral("show_ui cards can't read $") + root, path, context);
    };

    // A document may use "params" and "job" as its own names; inside a card with params and
    // in an app with jobs the built-in root wins.
    const bool builtInFirst = (root == u"params" && context.params) || (root == u"job" && !declared.jobNames.isEmpty());
    if (!builtInFirst) {
        // A step result is accepted by its first name alone; the fields after it aren't checked.
        // It also comes before the reserved roots, so a result called "settings" is read as the
        // result.
        if (context.results.count(root))
            return;
        // A state key with a reserved name doesn't hide the built-in root: `$settings.x` is still
        // judged as a setting, and checkStateKey reports the key itself. "job" isn't reserved, so
        // a state key "job" is accepted here while the app has no jobs.
        if (declared.stateTypes.contains(root) && !CheckWords::listed(Catalogue::reservedRoots(), root))
            return;
    }

    if (root == u"now") {
        if (!bindingPath.isEmpty())
            fail("bad_path", QStringLiteral("$now is a number (unix seconds) and has no fields"), std::nullopt);
    } else if (root == u"item" || root == u"index") {
        // What follows `$item` isn't checked, so "$item.title" passes in a template whether or not
        // the items have a title.
        if (!context.inTemplate)
            unavailableRoot(u'$' + root
                                + QStringLiteral(" only works inside a list 'item', table "
                                                 "'columns' or checklist templates"),
                            path, context);
    } else if (root == u"settings") {
        const QStringList settings = sortedNames(declared.settingTypes.keys());
        // Asked before the name is looked up: in a show_ui card the root itself is the mistake,
        // and advice about a setting's name would mislead.
        if (m_context.showUI)
            cantReadInShowUI();
        else if (bindingPath.isEmpty())
            fail("bad_path", QStringLiteral("Use $settings.<key>"), settings);
        else if (!declared.settingTypes.contains(first))
            fail("unknown_setting",
                 QStringLiteral("Setting '") + first + QStringLiteral("' doesn't exist.")
                     + (settings.isEmpty() ? QStringLiteral(" Declare it under \"settings\".")
                                           : didYouMean(first, settings)),
                 settings);
    } else if (root == u"meta") {
        const QStringList& fields = Catalogue::metaFields();
        if (m_context.showUI) {
            // Both parts are needed, so "$meta.feed" alone is a bad path, whereas "$job.deploy"
            // without a field is accepted below.
            cantReadInShowUI();
        } else if (bindingPath.size() < 2) {
            fail("bad_path", QStringLiteral("Use $meta.<source>.updated, .error or .status"), fields);
        } else {
            // The one root that can give two findings: the source and the field.
            if (!declared.sourceNames.count(first)) {
                const QStringList sources = sortedNames(declared.sourceNames);
                fail("unknown_source",
                     QStringLiteral("Source '") + first + QStringLiteral("' doesn't exist.")
                         + didYouMean(first, sources),
                     sources);
            }
            if (!fields.contains(second))
                fail("bad_path",
                     u'\'' + second + QStringLiteral("' is not a source field.") + didYouMean(second, fields), fields);
        }
    } else if (root == u"running") {
        if (m_context.showUI)
            cantReadInShowUI();
        else if (bindingPath.isEmpty())
            fail("bad_path", QStringLiteral("Use $running.<action>"), declared.actionNames);
        else if (!declared.declaresAction(first))
            fail("unknown_action",
                 QStringLiteral("Action '") + first + QStringLiteral("' doesn't exist.")
                     + didYouMean(first, declared.actionNames),
                 declared.actionNames);
    } else if (root == u"job") {
        const QStringList& fields = Catalogue::jobFields();
        if (m_context.showUI)
            cantReadInShowUI();
        else if (declared.jobNames.isEmpty())
            unavailableRoot(QStringLiteral("$job.<action> only works for an action with \"job\": true"), path, context);
        else if (bindingPath.isEmpty())
            fail("bad_path",
                 QStringLiteral("Use $job.<action>.status, .progress, .done, .total, .started, "
                                ".ended or .error"),
                 declared.jobNames);
        else if (!declared.jobNames.contains(first))
            fail("not_a_job",
                 u'\'' + first + QStringLiteral("' isn't one of this app's jobs.")
                     + didYouMean(first, declared.jobNames)
                     + QStringLiteral(" Add \"job\": true to the action to make it one"),
                 declared.jobNames);
        else if (bindingPath.size() > 1 && !fields.contains(second))
            fail("bad_path", u'\'' + second + QStringLiteral("' is not a job field.") + didYouMean(second, fields),
                 fields);
    } else if (root == u"args" || root == u"params") {
        const bool isArgs = root == u"args";
        // This `declared` hides the outer one for the rest of the branch. An optional without a
        // value means the root can't be used here at all; an empty set means that it can, but no
        // name is declared yet.
        const std::optional<std::set<QString>>& declared = isArgs ? context.args : context.params;
        if (!declared) {
            unavailableRoot(isArgs ? QStringLiteral("$args only works inside an action (and its "
                                                    "confirm text)")
                                   : QStringLiteral("$params only works in a card that declares "
                                                    "\"params\" (a detail card opened with "
                                                    "open_card)"),
                            path, context);
            return;
        }
        const QStringList names = sortedNames(*declared);
        if (bindingPath.isEmpty()) {
            fail("bad_path", QStringLiteral("Use $") + root + QStringLiteral(".<name>"), names);
        } else if (!declared->count(first)) {
            // For `$args.id` the message reads: Arg 'id' isn't declared. Add it to the action's
            // "args", e.g. "args": { "id": "text" }.
            const QString example = QStringLiteral(" isn't declared. Add it to the ")
                                    + (isArgs ? QStringLiteral("action") : QStringLiteral("card"))
                                    + QStringLiteral("'s \"") + root + QStringLiteral("\", e.g. \"") + root
                                    + QStringLiteral("\": { \"") + first + QStringLiteral("\": \"text\" }.");
            fail(isArgs ? "unknown_arg" : "unknown_param",
                 (isArgs ? QStringLiteral("Arg '") : QStringLiteral("Param '")) + first + u'\'' + example
                     + didYouMean(first, names),
                 names);
        }
    } else if (root == u"ui") {
        // Inside a show_ui card a name is required but not looked up, so "$ui.whatever" passes.
        if (!m_context.showUI)
            unavailableRoot(QStringLiteral("$ui only works in show_ui cards. In apps, bind fields "
                                           "to a state key"),
                            path, context);
        else if (bindingPath.isEmpty())
            fail("bad_path", QStringLiteral("Use $ui.<name>"), std::nullopt);
    } else {
        const QStringList available = availableRoots(context);
        // Suggest roots as an agent would type them: "$settings", not "$settings.<key>".
        QStringList candidates;
        candidates.reserve(available.size());
        // section() cuts at the first dot and leaves a text without one whole:
        // "$meta.<source>.updated|error|status" becomes "$meta", and "$item" stays as it is.
        for (const QString& form : available)
            candidates.append(form.section(u'.', 0, 0));
        fail("unknown_root",
             QStringLiteral("'$") + root + QStringLiteral("' is not a state key, step result or built-in root. ")
                 + (m_context.showUI ? QStringLiteral("Pass it in the request's \"state\".")
                                     : QStringLiteral("Declare it under \"state\", or fill it "
                                                      "with a source."))
                 + didYouMean(root, candidates),
             available);
    }
}

// MARK: - Names

bool TextChecker::checkActionName(const QString& name, const MemberPath& path)
{
    // False means the finding is already recorded, so a caller only has to skip what depends on
    // the action.
    const Declarations& declared = m_context.declared;
    if (declared.declaresAction(name))
        return true;
    const QString tail = declared.actionNames.isEmpty() ? QStringLiteral(" Define it under \"actions\".")
                                                        : didYouMean(name, declared.actionNames);
    m_context.error(path, QStringLiteral("unknown_action"),
                    QStringLiteral("Action '") + name + QStringLiteral("' does not exist.") + tail,
                    declared.actionNames);
    return false;
}

// Both checks run, so a key can get a finding for its form and another for being reserved.
void TextChecker::checkStateKey(const QString& key, const MemberPath& path)
{
    m_context.checkName(key, path, QStringLiteral("State key"));
    // "job" is no reserved root, yet a state key of that name would hide $job.
    if (Catalogue::reservedRoots().contains(key))
        m_context.error(path, QStringLiteral("reserved_name"),
                        u'\'' + key + QStringLiteral("' is reserved for $") + key
                            + QStringLiteral(". Pick another state key"));
}

// The first character decides: "$size" is checked as a binding and its later value isn't held to
// the list, while "a$b", numbers and other values go to the list check.
void TextChecker::oneOfOrBinding(const JSONValue& value, const QStringList& allowed, const MemberPath& path,
                                 const BindingContext& context)
{
    const std::optional<QString> text = value.stringValue();
    if (text && text->startsWith(u'$'))
        checkTextOrBinding(value, path, context);
    else
        m_context.oneOf(value, allowed, path);
}

// MARK: - Deep texts and symbols

void TextChecker::checkTextsDeep(const JSONValue& value, const MemberPath& path, const BindingContext& context)
{
    // Numbers, booleans and null hold no bindings and pass without a look. Members are visited in
    // code point order, so the findings don't depend on how the document orders its keys. Keys
    // themselves aren't checked as texts, and each finding gets the path of the nested value.
    if (value.isString()) {
        checkTextOrBinding(value, path, context);
    } else if (const JSONObject* members = value.objectValue()) {
        for (const JSONObject::Member* member : members->byCodePoints())
            checkTextsDeep(member->value, MemberPath(path, member->key), context);
    } else if (const JSONArray* elements = value.arrayValue()) {
        for (size_t i = 0; i < elements->size(); ++i)
            checkTextsDeep((*elements)[i], MemberPath::element(path, i), context);
    }
}

// Takes strings only: checkTextOrBinding would accept 5 or true as literal text, so the type is
// tested before it is called.
void TextChecker::checkSymbol(const JSONValue& value, const QString& path, const BindingContext& context)
{
    const std::optional<QString> name = value.stringValue();
    if (!name) {
        m_context.wrongType(path, QStringLiteral("text"), value);
        return;
    }
    const Expression* parsed = checkTextOrBinding(value, path, context);
    // A binding gives the name when the app runs.
    if (!parsed || parsed->kind() != Expression::Kind::Literal)
        return;
    // Counts characters as a reader sees them, not QString units: a flag emoji is 1 here but 4 in
    // size(). The same count goes into the message.
    const qsizetype count = Unicode::graphemeCount(*name);
    if (count > maxSymbolLength) {
        m_context.error(path, QStringLiteral("too_long"),
                        QStringLiteral("Text is %1 characters; the limit is %2").arg(count).arg(maxSymbolLength));
        // One finding is enough; a long sentence with spaces would otherwise be reported as an
        // invalid name too.
        return;
    }
    // Catches the empty text, one of nothing but white space, and words with a space between: "sun
    // max" fails, "sun.max" passes. Whether the symbol exists isn't looked up here.
    if (Unicode::trimmed(*name).isEmpty() || name->contains(u' '))
        m_context.error(path, QStringLiteral("invalid_symbol"),
                        u'"' + *name
                            + QStringLiteral("\" isn't an SF Symbols name. Use one name like "
                                             "\"pencil\" or \"hammer\", or a binding that gives "
                                             "one, like \"$mode | map:{run:'hammer', "
                                             "else:'pencil'}\"."));
}
} // namespace merrowby
