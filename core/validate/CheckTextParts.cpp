// Text, stat, badge, icon, markdown, code, tree, qr, divider and spacer parts.

#include "core/catalogue/Catalogue.h"
#include "core/text/Syntax.h"
#include "core/validate/CheckTextParts_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

using namespace Qt::StringLiterals;

namespace {

// Upper limits handed to m_context.number. The lower limit stands at each call: 0 for a tree's
// `open`, 1 for the others.
constexpr double maxTextLines = 20;
constexpr double maxMarkdownLines = 500;
constexpr double maxCodeLines = 200;
constexpr double maxTreeOpen = 10;
constexpr double maxTreeLimit = 5000;

// An icon's sizes: the sizes, then xxl.
const QStringList& iconSizes()
{
    // Built on the first call and kept, so the returned reference stays valid for later calls.
    // Building it at namespace scope would run Catalogue::sizes() during static initialisation.
    static const QStringList sizes = Catalogue::sizes() + QStringList{QStringLiteral("xxl")};
    return sizes;
}

// Holds only for this exact literal text. A missing key (null), a value that is no string and a
// binding such as "$style" all give false, so rules built on it stay quiet when the value isn't
// known yet.
bool isText(const JSONValue* value, const char* text)
{
    return value && value->stringValue() == QLatin1StringView(text);
}

} // namespace

// The helpers work on the same context, so their findings join those made here directly. The
// context is held by reference and must outlive this checker.
TextPartChecker::TextPartChecker(CheckContext& context) : m_context(context), m_texts(context), m_values(context) {}

// The options are looked up together before the checks because several rules need two at once: a
// round style decides which hues are allowed and whether `busy` and `size` fit, and a "fill" size
// is weighed against `lines` and `markdown`. A failed check doesn't stop the later ones, so one
// part can give several findings.
void TextPartChecker::checkTextual(const PartChecker::Site& site)
{
    const JSONObject& part = site.part;
    const auto at = [&](QStringView key) { return CheckWords::MemberPath(site.path, key); };
    static constexpr QStringView options[] = {u"style",    u"size",  u"tone", u"hue",      u"busy",
                                              u"emphasis", u"lines", u"mono", u"markdown", u"label"};
    // Names are bound to keys by position, so this list must keep the order of `options`. All ten
    // have the same type: swapping two would still compile, but would check one key's value by
    // another key's rule.
    const auto [style, size, tone, hue, busy, emphasis, lines, mono, markdown, label] =
        CheckWords::findEach(part, options);
    const bool badge = site.kind == u"badge";
    // Needs both the badge kind and the literal "round"; a text part with that style isn't treated
    // as round.
    const bool round = badge && isText(style, "round");

    m_texts.checkTextOrBinding(part.value(site.kind), at(site.kind), site.context);
    // The list depends on the kind alone. A badge that isn't round still has its size value
    // checked here and is told further down that `size` doesn't belong.
    if (size)
        m_texts.oneOfOrBinding(*size, badge ? Catalogue::sizes() : Catalogue::bigSizes(), at(u"size"_s), site.context);
    if (tone)
        m_texts.oneOfOrBinding(*tone, Catalogue::tones(), at(u"tone"_s), site.context);
    if (hue)
        m_texts.oneOfOrBinding(*hue, round ? Catalogue::fillHues() : Catalogue::hues(), at(u"hue"_s), site.context);
    if (badge) {
        if (style)
            m_context.oneOf(*style, Catalogue::badgeStyles(), at(u"style"_s));
        // What counts is that the key is there, so "busy": false on a round badge is reported too.
        if (round && busy)
            m_context.error(at(u"busy"_s), QStringLiteral("not_for_this_kind"),
                            QStringLiteral("A round badge has no room for the turning ring: remove 'busy', or drop "
                                           "\"style\": \"round\""));
        if (!round && size)
            m_context.error(at(u"size"_s), QStringLiteral("not_for_this_kind"),
                            QStringLiteral("A badge's size is for round badges: add \"style\": \"round\", or remove "
                                           "'size'"),
                            QStringList{QStringLiteral("round")});
    }
    if (emphasis)
        m_texts.oneOfOrBinding(*emphasis, Catalogue::emphases(), at(u"emphasis"_s), site.context);
    if (lines)
        m_context.number(*lines, at(u"lines"_s), 1, maxTextLines, true);
    if (mono)
        m_context.boolean(*mono, at(u"mono"_s));
    if (markdown) {
        // The flag is set on the shared context and isn't cleared here: one part with "markdown":
        // true is enough, and a later part with false leaves it set.
        if (!markdown->isBool())
            m_context.wrongType(at(u"markdown"_s), QStringLiteral("true or false"), *markdown);
        else if (markdown->boolValue() == true)
            m_context.hasMessage = true;
    }
    // "size": "fill" with "lines": 2 gives the warning; with "markdown": false and no `lines` it
    // doesn't. This is a warning, not an error, because the two options are merely without effect.
    if (isText(size, "fill") && (lines || (markdown && markdown->boolValue() == true)))
        m_context.warning(at(u"size"_s), QStringLiteral("fill_one_line"),
                          QStringLiteral("\"size\": \"fill\" draws short text on one line as big as the space allows, "
                                         "so \"lines\" and \"markdown\" don't apply. Remove them, or use \"xl\" for "
                                         "longer text."));
    if (label)
        m_texts.checkTextOrBinding(*label, at(u"label"_s), site.context);
    if (busy) {
        // Strings are split off first because checkTextOrBinding also takes plain text and
        // numbers, which mean nothing for `busy`. Here "yes" parses but holds no binding and is
        // refused, while "$running.deploy" passes, and a number goes to the last branch. A null
        // `parsed` means the text already has its finding, so no second one is added.
        if (busy->isString()) {
            const Expression* parsed = m_texts.checkTextOrBinding(*busy, at(u"busy"_s), site.context);
            if (parsed && parsed->bindings().empty())
                m_context.wrongType(at(u"busy"_s),
                                    QStringLiteral("true or false (not quoted), or a binding like "
                                                   "\"$running.deploy\""),
                                    *busy);
        } else if (!busy->isBool()) {
            m_context.wrongType(at(u"busy"_s), QStringLiteral("true, false or a binding like \"$running.deploy\""),
                                *busy);
        }
    }
}

// `size` is checked against iconSizes(), so "xxl" passes here although Catalogue::sizes() alone is
// what a badge's or a qr's size is held to. `size`, `tone` and `hue` may be bindings; `app` takes
// the plain boolean check.
void TextPartChecker::checkIcon(const PartChecker::Site& site)
{
    const auto at = [&](QStringView key) { return CheckWords::MemberPath(site.path, key); };
    const auto find = [&](const QString& key) { return site.part.find(key); };
    m_texts.checkTextOrBinding(site.part.value(site.kind), CheckWords::MemberPath(site.path, site.kind), site.context);
    if (const JSONValue* size = find(u"size"_s))
        m_texts.oneOfOrBinding(*size, iconSizes(), at(u"size"_s), site.context);
    if (const JSONValue* tone = find(u"tone"_s))
        m_texts.oneOfOrBinding(*tone, Catalogue::tones(), at(u"tone"_s), site.context);
    if (const JSONValue* hue = find(u"hue"_s))
        m_texts.oneOfOrBinding(*hue, Catalogue::hues(), at(u"hue"_s), site.context);
    if (const JSONValue* app = find(u"app"_s))
        m_context.boolean(*app, at(u"app"_s));
}

// `empty` is checked with the same binding context as the main text, so both can read the same
// roots.
void TextPartChecker::checkMarkdown(const PartChecker::Site& site)
{
    m_texts.checkTextOrBinding(site.part.value(site.kind), CheckWords::MemberPath(site.path, site.kind), site.context);
    if (const JSONValue* lines = site.part.find(QStringLiteral("lines")))
        m_context.number(*lines, CheckWords::MemberPath(site.path, u"lines"), 1, maxMarkdownLines, true);
    if (const JSONValue* empty = site.part.find(QStringLiteral("empty")))
        m_texts.checkTextOrBinding(*empty, CheckWords::MemberPath(site.path, u"empty"), site.context);
}

// `open` may be 0, but `limit` starts at 1.
void TextPartChecker::checkTree(const PartChecker::Site& site)
{
    m_texts.checkTextOrBinding(site.part.value(site.kind), CheckWords::MemberPath(site.path, site.kind), site.context);
    if (const JSONValue* open = site.part.find(QStringLiteral("open")))
        m_context.number(*open, CheckWords::MemberPath(site.path, u"open"), 0, maxTreeOpen, true);
    if (const JSONValue* limit = site.part.find(QStringLiteral("limit")))
        m_context.number(*limit, CheckWords::MemberPath(site.path, u"limit"), 1, maxTreeLimit, true);
    if (const JSONValue* empty = site.part.find(QStringLiteral("empty")))
        m_texts.checkTextOrBinding(*empty, CheckWords::MemberPath(site.path, u"empty"), site.context);
}

// `size` goes straight to oneOf, so unlike an icon's size it has no way through for a binding.
void TextPartChecker::checkQR(const PartChecker::Site& site)
{
    m_texts.checkTextOrBinding(site.part.value(site.kind), CheckWords::MemberPath(site.path, site.kind), site.context);
    if (const JSONValue* size = site.part.find(QStringLiteral("size")))
        m_context.oneOf(*size, Catalogue::sizes(), CheckWords::MemberPath(site.path, u"size"));
    if (const JSONValue* label = site.part.find(QStringLiteral("label")))
        m_texts.checkTextOrBinding(*label, CheckWords::MemberPath(site.path, u"label"), site.context);
}

// `lang`, `diff` and `marks` are kept in variables because the rules for `mark` and `mask` further
// down depend on them; the other options are checked on their own.
void TextPartChecker::checkCode(const PartChecker::Site& site)
{
    const JSONObject& part = site.part;
    const auto at = [&](QStringView key) { return CheckWords::MemberPath(site.path, key); };
    const auto find = [&](const QString& key) { return part.find(key); };
    // Serves twice: its one entry is the language name to compare with, and the whole list is the
    // allowed values given with the `mask` errors.
    const QStringList env{QStringLiteral("env")};

    m_texts.checkTextOrBinding(part.value(site.kind), CheckWords::MemberPath(site.path, site.kind), site.context);
    const JSONValue* lang = find(u"lang"_s);
    if (lang)
        m_texts.checkTextOrBinding(*lang, at(u"lang"_s), site.context);
    const JSONValue* diff = find(u"diff"_s);
    if (diff)
        m_context.boolean(*diff, at(u"diff"_s));
    if (const JSONValue* lines = find(u"lines"_s))
        m_context.number(*lines, at(u"lines"_s), 1, maxCodeLines, true);
    if (const JSONValue* copy = find(u"copy"_s))
        m_context.boolean(*copy, at(u"copy"_s));
    if (const JSONValue* wrap = find(u"wrap"_s))
        m_context.boolean(*wrap, at(u"wrap"_s));
    const JSONValue* marks = find(u"marks"_s);
    if (marks) {
        const std::optional<QString> text = marks->stringValue();
        // The binding has to open the text: "$input | matches:$pattern" goes on to the binding
        // check, while "see $input" and a literal array, which has no string value, are refused.
        if (text && text->startsWith(u'$'))
            m_texts.checkTextOrBinding(*marks, at(u"marks"_s), site.context);
        else
            m_context.error(at(u"marks"_s), QStringLiteral("invalid_value"),
                            QStringLiteral("'marks' is a binding to a list of { start, end } character ranges, e.g. "
                                           "\"$input | matches:$pattern\""),
                            QStringList{QStringLiteral("$input | matches:$pattern")});
    }
    if (const JSONValue* mark = find(u"mark"_s)) {
        // Looks only at whether `marks` is there, so a faulty `marks` isn't reported a second time
        // here. The value of `mark` is checked either way.
        if (!marks)
            m_context.error(at(u"mark"_s), QStringLiteral("not_for_this_kind"),
                            QStringLiteral("'mark' picks the current one of 'marks' (0-based); add marks first"));
        m_values.checkNumberOrBinding(*mark, at(u"mark"_s), site.context);
    }
    if (const JSONValue* mask = find(u"mask"_s)) {
        m_context.boolean(*mask, at(u"mask"_s));
        if (lang) {
            const std::optional<QString> name = lang->stringValue();
            // The name is resolved by Syntax::language first, so the language it stands for
            // decides, not its spelling. A binding is let through because its value comes only at
            // run time.
            if (name && !name->startsWith(u'$') && Syntax::language(*name) != env.front())
                m_context.error(at(u"mask"_s), QStringLiteral("not_for_this_kind"),
                                QStringLiteral("'mask' hides the values of an .env file, so it needs \"lang\": \"env\" "
                                               "(or a binding that can be env)"),
                                env);
        } else {
            m_context.error(at(u"mask"_s), QStringLiteral("not_for_this_kind"),
                            QStringLiteral("'mask' hides the values of an .env file; add \"lang\": \"env\""), env);
        }
        // Only a literal true clashes; "diff": false may stand beside `mask`.
        if (diff && diff->boolValue() == true)
            m_context.error(at(u"diff"_s), QStringLiteral("not_for_this_kind"),
                            QStringLiteral("'diff' and 'mask' don't go together: a masked .env text isn't drawn as a "
                                           "diff"));
    }
}

// The key is the whole content of these parts, so false is refused like other wrong values. For
// the kind "divider" the message reads: Write { "divider": true }.
void TextPartChecker::checkMark(const PartChecker::Site& site)
{
    if (site.part.value(site.kind).boolValue() != true)
        m_context.error(CheckWords::MemberPath(site.path, site.kind), QStringLiteral("invalid_value"),
                        QStringLiteral("Write { \"") + site.kind + QStringLiteral("\": true }"));
}
} // namespace merrowby
