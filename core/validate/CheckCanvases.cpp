/*
 * Checks canvas parts, the state keys that parts write to and the canvas ids that steps name, and
 * reports what it finds to the shared CheckContext. checkCanvas handles one part and leaves two
 * records in the context: its id in canvasIDs and its state key in canvasBinds. checkCanvasName
 * looks ids up in the first, and checkBindConflicts compares the second with fieldBinds, so both
 * give full answers only once the card's canvases and fields have been checked. checkBind and
 * checkWordList add no records, only errors.
 */
#include "core/pictures/Markup.h"
#include "core/text/Unicode.h"
#include "core/validate/CheckCanvases_p.h"
#include "core/validate/CheckWords_p.h"

#include <set>

namespace merrowby {

using CheckWords::MemberPath;

using CheckWords::didYouMean;
using CheckWords::joinPath;
using CheckWords::quotedList;

// The list is built on the first call and lives as long as the program, so callers can keep the
// reference. The three lists below work the same way.
const QStringList& CanvasChecker::heights()
{
    static const QStringList words{"m", "l", "fill"};
    return words;
}

// The error checkCanvas gives for a bad background also spells these words out in its text, so a
// change here needs the same change there.
const QStringList& CanvasChecker::backgrounds()
{
    static const QStringList words{"blank", "grid", "lines", "dots"};
    return words;
}

// The order shows: checkWordList takes the first three words as the example in its wrong-type
// message, here pen, marker and eraser. The same goes for tones.
const QStringList& CanvasChecker::tools()
{
    static const QStringList words{"pen", "marker", "eraser", "arrow", "line", "rect", "ellipse", "redact"};
    return words;
}

const QStringList& CanvasChecker::tones()
{
    static const QStringList words{"red", "orange", "yellow", "green", "blue", "purple", "pink", "black", "white"};
    return words;
}

CanvasChecker::CanvasChecker(CheckContext& context) : m_context(context), m_texts(context), m_values(context) {}

// Works in two stages: the text must be one whole binding without formatters, and then its target
// must be one that can be written, which differs between show_ui and an app. `member` only names
// the key in messages.
void CanvasChecker::checkBind(const JSONValue& value, const CheckWords::MemberPath& path, const QString& member)
{
    const std::optional<QString> text = m_context.text(value, path);
    if (!text)
        return;
    const Binding* binding = m_context.wholeBinding(*text);
    // The null test must stay first, as `pipes` is read through the pointer. Text that isn't one
    // whole binding and a binding with any formatter get the same error.
    if (!binding || !binding->pipes.empty()) {
        const QString expected = m_context.showUI ? QStringLiteral("\"$ui.<name>\", e.g. \"$ui.selected\"")
                                                  : QStringLiteral("a state key like \"$selected\"");
        m_context.error(path, QStringLiteral("invalid_bind"),
                        u'\'' + member + QStringLiteral("' must be ") + expected
                            + QStringLiteral(", with no formatters"));
        return;
    }
    if (m_context.showUI) {
        // "$ui.selected" has the root ui and one path step, so it passes. "$ui" has no step and
        // "$ui.a.b" has two, so both fail.
        if (binding->root != QStringLiteral("ui") || binding->path.size() != 1)
            m_context.error(path, QStringLiteral("invalid_bind"),
                            QStringLiteral("In show_ui, 'bind' must be \"$ui.<name>\", e.g. \"$ui.selected\"; the "
                                           "answer comes back in values.<name>"));
        return;
    }
    const StateTypes& state = m_context.declared.stateTypes;
    // The whole key must be bound, not something inside it: with selected declared, "$selected"
    // passes and "$selected.name" is an error.
    if (state.contains(binding->root) && binding->path.isEmpty())
        return;
    // The sorted names serve twice: bare for the didYouMean hint, which compares them with the
    // binding's root, and with '$' in front as the allowed values.
    const QStringList keys = Unicode::sortedByCodePoints(state.keys());
    QStringList allowed;
    for (const QString& key : keys)
        allowed.append(u'$' + key);
    m_context.error(path, QStringLiteral("invalid_bind"),
                    u'\'' + member
                        + QStringLiteral("' must be a state key like \"$selected\" (declared under "
                                         "\"state\"), found '")
                        + *text + QStringLiteral("'.") + didYouMean(binding->root, keys),
                    allowed);
}

// Only show_ui ends the check early, and then neither the id nor the key is recorded. After any
// other error the remaining members are still checked, so one pass reports as much as it can.
void CanvasChecker::checkCanvas(const JSONValue& id, const JSONObject& part, const CheckWords::MemberPath& path,
                                const BindingContext& context)
{
    if (m_context.showUI) {
        m_context.error(path, QStringLiteral("not_in_show_ui"),
                        QStringLiteral("show_ui cards can't hold a canvas. Put it in the app's card"));
        return;
    }
    // There is no return here, so the id is still recorded and a canvas.clear step that names this
    // canvas doesn't get an unknown_canvas error as well.
    if (context.inTemplate)
        m_context.error(path, QStringLiteral("not_in_list"),
                        QStringLiteral("A canvas can't be in a list's rows or a template: each canvas is one drawing "
                                       "with its own id. Put it in the card"));

    const MemberPath idPath(path, u"canvas");
    if (const std::optional<QString> name = m_context.text(id, idPath)) {
        // The three outcomes exclude each other, and only a well-formed id not seen before is
        // recorded, so canvasIDs gets no repeats from here and a repeated id doesn't count towards
        // the limit.
        if (!Markup::isID(*name)) {
            m_context.error(idPath, QStringLiteral("invalid_id"),
                            QStringLiteral("A canvas's value is its id: kebab-case (lowercase letters, digits and "
                                           "'-'), up to 40 characters, like \"markup\". It names its saved files and "
                                           "canvas.clear"));
        } else if (m_context.canvasIDs.contains(*name)) {
            m_context.error(idPath, QStringLiteral("duplicate_id"),
                            QStringLiteral("Two canvases are called '") + *name
                                + QStringLiteral("'. Give each its own id"));
        } else {
            m_context.canvasIDs.append(*name);
            // Testing for exactly one over the limit gives one error however many canvases follow:
            // with a limit of 4 the fifth reports it, and the sixth makes the size 6 and stays
            // quiet. The id is recorded before the test, so steps can still name that canvas.
            if (m_context.canvasIDs.size() == maxCanvases + 1)
                m_context.error(idPath, QStringLiteral("too_many"),
                                QStringLiteral("An app has at most %1 canvases").arg(maxCanvases));
        }
    }

    const MemberPath bindPath(path, u"bind");
    if (const JSONValue* bind = part.find(QStringLiteral("bind"))) {
        checkBind(*bind, bindPath, QStringLiteral("bind"));
        // checkBind returns nothing, so the key is read again here. An undeclared key isn't
        // recorded and has no type to test.
        const std::optional<QString> key = m_context.boundKey(*bind);
        if (key && m_context.declared.stateTypes.contains(*key)) {
            // Recorded before the type test, so a key of the wrong type still counts when
            // checkBindConflicts looks for two writers.
            m_context.canvasBinds.push_back({*key, bindPath});
            const QString type = m_context.declared.stateTypes.value(*key);
            if (type != QStringLiteral("object") && type != QStringLiteral("any"))
                m_context.error(bindPath, QStringLiteral("bind_type"),
                                QStringLiteral("A canvas stores { path, items, width, height, count, empty, at } in "
                                               "its state key, but '$")
                                    + *key + QStringLiteral("' is declared as ") + type
                                    + QStringLiteral(". Declare it { \"type\": \"object\", \"default\": {} }"),
                                QStringList{QStringLiteral("object"), QStringLiteral("any")});
        }
    } else {
        m_context.error(bindPath, QStringLiteral("missing_key"),
                        QStringLiteral("A canvas needs 'bind': an object state key like \"$sketch\" for what's drawn "
                                       "($sketch.path is the saved PNG)"));
    }

    const auto at = [&](QStringView key) { return CheckWords::MemberPath(path, key); };
    if (const JSONValue* height = part.find(QStringLiteral("height")))
        m_context.oneOf(*height, heights(), at(u"height"));
    if (const JSONValue* background = part.find(QStringLiteral("background"))) {
        const std::optional<QString> text = background->stringValue();
        // The order of the branches matters. Text with a binding goes first, because
        // "assets/{$name}.png" is no finished path yet and mustn't reach checkImagePath. After
        // that "grid" is accepted as it is, "assets/paper.png" is checked as a picture, and
        // "paper.png" is an error. Ruling out a missing string here also makes the later uses of
        // *text valid.
        if (!text || text->startsWith(u'$') || text->contains(QStringLiteral("{$"))) {
            m_texts.checkTextOrBinding(*background, at(u"background"), context);
        } else if (backgrounds().contains(*text)) {
            // a paper the canvas draws itself
        } else if (text->startsWith(QStringLiteral("assets/"))) {
            m_values.checkImagePath(*text, at(u"background"));
        } else {
            m_context.error(at(u"background"), QStringLiteral("invalid_value"),
                            u'\'' + *text
                                + QStringLiteral("' isn't a background: blank, grid, lines, dots, one of the app's "
                                                 "assets/ pictures, or a binding to a picture like \"$shot\""),
                            backgrounds() + QStringList{QStringLiteral("assets/<name>"), QStringLiteral("$<picture>")});
        }
    }
    if (const JSONValue* list = part.find(QStringLiteral("tools")))
        checkWordList(*list, tools(), at(u"tools"), QStringLiteral("tools"));
    if (const JSONValue* list = part.find(QStringLiteral("tones")))
        checkWordList(*list, tones(), at(u"tones"), QStringLiteral("tones"));
    const JSONValue* readonly = part.find(QStringLiteral("readonly"));
    if (readonly)
        m_context.boolean(*readonly, at(u"readonly"));
    if (const JSONValue* onChange = part.find(QStringLiteral("on_change"))) {
        // Only a written true conflicts: boolValue() is empty for anything that isn't a boolean,
        // and empty doesn't equal true. The handler is still checked afterwards, so its own
        // mistakes show in the same pass.
        if (readonly && readonly->boolValue() == true)
            m_context.error(at(u"on_change"), QStringLiteral("conflict"),
                            QStringLiteral("A readonly canvas only shows a drawing, so nothing changes: drop on_change "
                                           "or readonly"));
        m_values.checkOnChange(*onChange, at(u"on_change"), part);
    }
}

// Looks the name up among the ids recorded so far, so a canvas checked after this call would be
// reported as unknown.
void CanvasChecker::checkCanvasName(const JSONValue& value, const CheckWords::MemberPath& path)
{
    const QStringList& ids = m_context.canvasIDs;
    const std::optional<QString> name = value.stringValue();
    // The id must be written out, so a '$' anywhere is refused. No valid id is lost by this, as
    // ids hold only lowercase letters, digits and '-'.
    if (!name || name->contains(u'$')) {
        m_context.error(path, QStringLiteral("wrong_type"),
                        QStringLiteral("canvas.clear takes a canvas's id, written out, like { \"canvas.clear\": "
                                       "\"markup\" }"),
                        ids);
        return;
    }
    if (ids.contains(*name))
        return;
    if (ids.isEmpty())
        m_context.error(path, QStringLiteral("unknown_canvas"),
                        QStringLiteral("This app has no canvas called '") + *name + QStringLiteral("' (it has none)"),
                        QStringList());
    else
        m_context.error(path, QStringLiteral("unknown_canvas"),
                        QStringLiteral("This app has no canvas called '") + *name + QStringLiteral("'.")
                            + didYouMean(*name, ids),
                        ids);
}

// `noun` is also the member's name, since the message for an empty list tells the author to leave
// out that very key. An empty list is an error because a missing member already means the default.
void CanvasChecker::checkWordList(const JSONValue& value, const QStringList& allowed,
                                  const CheckWords::MemberPath& path, const QString& noun)
{
    const JSONArray* elements = m_context.array(
        value, path, QStringLiteral("a list of ") + noun + QStringLiteral(" like ") + quotedList(allowed.mid(0, 3)));
    if (!elements)
        return;
    if (elements->empty()) {
        m_context.error(path, QStringLiteral("out_of_range"),
                        QStringLiteral("List at least one of the ") + noun + QStringLiteral(", or leave '") + noun
                            + QStringLiteral("' out for the default"));
        return;
    }
    std::set<QString> seen;
    for (size_t i = 0; i < elements->size(); ++i) {
        const MemberPath elementPath = MemberPath::element(path, i);
        const JSONValue& element = (*elements)[i];
        m_context.oneOf(element, allowed, elementPath);
        const std::optional<QString> word = element.stringValue();
        // insert() gives false in `second` when the word was there before, so ["pen", "pen"] is
        // reported at its second element. Words enter the set whether or not they are allowed, so
        // an unknown word written twice gets both kinds of error.
        if (word && !seen.insert(*word).second)
            m_context.error(elementPath, QStringLiteral("duplicate_value"),
                            u'\'' + *word + QStringLiteral("' is listed twice"));
    }
}

// Run this once, after the whole card is checked: it reads complete records, and a second run
// would report each conflict again.
void CanvasChecker::checkBindConflicts()
{
    std::set<QString> seen;
    for (const CheckContext::CanvasBind& bind : m_context.canvasBinds) {
        // The first canvas with a key counts as its owner, and later ones are reported. If binds
        // hold sketch twice and a field writes sketch too, the first canvas gets the field error
        // and the second the two-canvases error, one each.
        if (!seen.insert(bind.key).second)
            m_context.error(bind.path, QStringLiteral("bind_conflict"),
                            QStringLiteral("Two canvases write '$") + bind.key
                                + QStringLiteral("'. Give each canvas its own state key"));
        else if (m_context.fieldBinds.count(bind.key))
            m_context.error(bind.path, QStringLiteral("bind_conflict"),
                            QStringLiteral("A field or checklist also writes '$") + bind.key
                                + QStringLiteral("'. A canvas's state key is its own: use another key for the field"));
    }
}
} // namespace merrowby
