#pragma once

// The validator's state while it walks one document: the findings so far, what the document
// declares, and what the walk has met that later checks compare against. Every check is an
// operation of this class; the ones here record findings and read values in the shapes that
// agents see most, so their texts are fixed word for word.
//
// One checker serves one validation on one thread and is then dropped.

#include "core/syntax/Expression.h"
#include "core/json/JSONValue.h"
#include "core/permissions/Permission.h"
#include "core/catalogue/Issue.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <vector>

namespace merrowby {

class Checker final {
public:
    // A remote picture host and where the document shows it.
    struct ImageHost {
        QString host;
        QString path;
    };
    // A state key that a canvas writes, with the canvas's path.
    struct CanvasBind {
        QString key;
        QString path;
    };
    // A permission the document declares, with the path of its declaration.
    struct DeclaredPermission {
        Permission permission;
        QString path;
    };
    // A permission the document needs, with the path of the value that needs it.
    struct Need {
        PermissionNeed need;
        QString path;
    };

    explicit Checker(bool showUI);

    // ---- State (collections start empty, flags false, no appID, no submit buttons) ------
    // Maps and sets are ordered so that anything walked in order (suggestions, reports)
    // comes out the same on every run.

    bool showUI = false; // an agent's show_ui request rather than an installed app
    std::vector<Issue> errors;
    std::vector<Issue> warnings;
    QMap<QString, QString> stateTypes;   // state key (or source name) to its type word
    QMap<QString, QString> settingTypes; // setting key to its "type" ("text" by default)
    std::set<QString> settingKinds;      // settings declared with a "kind"
    std::set<QString> settingDefaults;   // settings declared with a "default"
    std::set<QString> sourceNames;
    QStringList actionNames; // sorted
    QStringList jobNames;    // the actions that run as jobs
    QMap<QString, QMap<QString, QString>> declaredArgs; // action to (arg to type text)
    std::set<QString> confirmedActions;                 // actions that have a "confirm"
    // Args the system itself hands to an action where a part or source runs it.
    QMap<QString, std::set<QString>> implicitArgs;
    std::set<QString> inboxNames;
    std::set<int> listenPorts;
    bool syncNever = false; // "sync": "never"
    std::optional<QString> appID;
    QMap<QString, QString> inboxReceivers; // inbox to the action its on_receive runs
    std::vector<ImageHost> imageHosts;
    bool hasBoundImage = false; // some picture takes its source from a binding
    bool hasMessage = false;    // the cards hold a message part
    std::set<QString> inboxActions;
    QStringList scriptNames;
    QMap<QString, QByteArray> files; // the app's carried files, by relative path
    std::set<QString> usedScripts;
    QStringList cardIDs;
    QStringList canvasIDs;
    std::vector<CanvasBind> canvasBinds;
    std::set<QString> fieldBinds; // state keys that fields and checklists write
    QMap<QString, QMap<QString, QString>> cardParams; // card id to (param to type)
    std::vector<DeclaredPermission> permissions;
    std::vector<Need> needs;
    int submitButtons = 0;
    QMap<QString, QStringList> oauthHosts; // sign-in to its hosts
    std::set<QString> usedOAuth;
    std::set<QString> requiredSettings;

    // ---- The document check ----------------------------------------------------------------

    // Checks a whole app document, filling the fields above and the findings
    // (DocumentCheck.cpp).
    void checkDocument(const JSONValue& document);

    // ---- Recording ---------------------------------------------------------------------

    void error(const QString& path, const QString& code, const QString& message,
               std::optional<QStringList> allowed = std::nullopt);
    void warning(const QString& path, const QString& code, const QString& message,
                 std::optional<QStringList> allowed = std::nullopt);
    // wrong_type: "Expected <expected>, found <type> <shown value>".
    void wrongType(const QString& path, const QString& expected, const JSONValue& found);
    // Keeps a permission the document needs, for the comparison with the declared ones.
    void need(const PermissionNeed& permission, const QString& path);

    // ---- Reading values ----------------------------------------------------------------
    // Each records wrong_type when the value has another shape and then gives none, so that
    // the caller skips what depends on it. The pointers point into the value's payload,
    // which every copy of the value shares.

    const JSONObject* object(const JSONValue& value, const QString& path, const QString& expected);
    const JSONArray* array(const JSONValue& value, const QString& path, const QString& expected);
    // Expects true or false.
    void boolean(const JSONValue& value, const QString& path);
    // The text; too_long when it has more than `max` user-perceived characters (the text is
    // still given).
    std::optional<QString> text(const JSONValue& value, const QString& path,
                                std::optional<qsizetype> max = std::nullopt);
    // The number; a fraction where `whole` is asked for, and a number outside [min, max], are
    // recorded independently and the number is still given.
    std::optional<double> number(const JSONValue& value, const QString& path,
                                 std::optional<double> min = std::nullopt,
                                 std::optional<double> max = std::nullopt, bool whole = false);
    // One of the words, exactly (case matters); invalid_value with a suggestion otherwise.
    void oneOf(const JSONValue& value, const QStringList& allowed, const QString& path);
    // unknown_key for each key not allowed, in ascending code-point order of the keys.
    // `where` names the object ("an action").
    void unknownKeys(const JSONObject& members, const QStringList& allowed, const QString& path,
                     const QString& where);
    // missing_key for each required key the object lacks, in the order given. `what` names
    // the object ("a show_ui request"); its first character is upper-cased.
    void requireKeys(const JSONObject& members, const QStringList& required, const QString& path,
                     const QString& what);
    // Whether the name passes isName; invalid_name when it doesn't. `kind` starts the message
    // ("State key").
    bool checkName(const QString& name, const QString& path, const QString& kind);

    // --- texts and bindings ---
    // (CheckTexts.cpp)

    // Which extra roots a binding may read where its text stands. Sections outside actions
    // and cards pass `{}`; a present but empty `args` or `params` still counts as present.
    struct BindingContext {
        bool inTemplate = false;                 // $item and $index exist
        std::optional<std::set<QString>> args;   // the action's arg names, inside an action
        std::set<QString> results;               // "as" names of earlier steps
        std::optional<std::set<QString>> params; // the card's params, in a card with params
    };

    // A value that is text or a binding: a bool or a number gives a literal of its plain
    // text; a text gives its parsed expression (also when its bindings had findings); any
    // other value, or a text that does not parse, gives none after recording.
    std::optional<Expression> checkTextOrBinding(const JSONValue& value, const QString& path,
                                                 const BindingContext& context);
    // One binding's root, path and pipes; findings at the path of the value holding it.
    void checkBinding(const Binding& binding, const QString& path, const BindingContext& context);
    // A binding's root and path against the declarations and the context.
    void checkBindingPath(const QString& root, const QStringList& bindingPath, const QString& path,
                          const BindingContext& context);
    // The root forms a binding may use in the context, in the order messages list them.
    QStringList availableRoots(const BindingContext& context) const;
    // unavailable_root with the available roots as the allowed list.
    void unavailableRoot(const QString& message, const QString& path, const BindingContext& context);
    // Whether the action is declared; unknown_action when it isn't.
    bool checkActionName(const QString& name, const QString& path);
    // The name rule for a state key, and reserved_name for a key that a built-in root owns.
    void checkStateKey(const QString& key, const QString& path);
    // A text starting with "$" is checked as text or a binding, anything else with oneOf.
    void oneOfOrBinding(const JSONValue& value, const QStringList& allowed, const QString& path,
                        const BindingContext& context);
    // Every text anywhere inside the value, as text or a binding, at its own path.
    void checkTextsDeep(const JSONValue& value, const QString& path, const BindingContext& context);
    // An icon name: one plain name without spaces, or a binding that gives one.
    void checkSymbol(const JSONValue& value, const QString& path, const BindingContext& context);
    static constexpr qsizetype maxSymbolLength = 80;

    // --- document and declarations ---
    // (DocumentCheck.cpp, CheckValues.cpp)

    // The declaration passes. Each reads the document's members, fills its tables above and
    // reports nothing: a malformed section contributes less and its own check reports it.
    void declareState(const JSONObject& document);
    void declareSettings(const JSONObject& document);
    void declareSources(const JSONObject& document);
    void declareActions(const JSONObject& document);
    void declareScripts(const JSONObject& document);
    void declareCards(const JSONObject& document);
    // The last pass: `needs` against `permissions`, the image hosts, and what nothing uses.
    void checkNeeds();

    // The args a caller passes to an existing action (`args` null when the caller has no
    // "args" member), held against its declared args; `path` is the caller's object.
    void checkActionArgs(const JSONValue* args, const QString& action, const QString& path,
                         const BindingContext& context);
    // A binding to a list, or a literal array whose texts are checked.
    void checkListValue(const JSONValue& value, const QString& path, const BindingContext& context);
    // A number, or a text starting with "$" checked as a binding.
    void checkNumberOrBinding(const JSONValue& value, const QString& path,
                              const BindingContext& context);
    // A picture the app carries under "assets/", as written in the document.
    void checkImagePath(const QString& image, const QString& path);

    // --- actions and steps ---
    // (CheckActions.cpp, CheckSteps.cpp)

    // The bounds of an "int:<min>-<max>" arg type.
    struct IntRange {
        qint64 min = 0;
        qint64 max = 0;
        friend bool operator==(const IntRange&, const IntRange&) = default;
    };

    // The top-level "actions": each action's name and keys, args, confirm, timeout, job,
    // expose and steps.
    void checkActions(const JSONValue& actions);
    // A question asked before an action runs: a text, or {text, auth}.
    void checkConfirm(const JSONValue& confirm, const QString& path,
                      const BindingContext& context);
    // Every step of a list in order; each may read the "as" names of the steps before it
    // (those of the context and those of this list), never those of a nested list.
    void checkSteps(const JSONArray& steps, const QString& path, const BindingContext& context);
    // One step: its kind, its keys, its kind's own checks, then its "as" name, which is the
    // answer (none when it has none, is not text or would hide a state key or built-in root).
    std::optional<QString> checkStep(const JSONValue& step, const QString& path,
                                     const BindingContext& context);
    // "text", "int", "int:<min>-<max>", "number", "bool" or "enum:" with options split by "|".
    static bool isArgType(const QString& text);
    // The bounds of "int:<min>-<max>": each an optional "-" and 1 to 15 digits, max not below
    // min; none for any other text.
    static std::optional<IntRange> intRange(const QString& text);
    // An action's time limit, in seconds.
    static constexpr double minActionTimeout = 1;
    static constexpr double maxActionTimeout = 3600;

    // --- cards and parts ---
    // (CheckCards.cpp, CheckParts.cpp)

    // The document's "cards": the list, then each card's keys, id, params, style, layout,
    // footer and toolbar.
    void checkCards(const JSONValue& cards);
    // A card's "style": its look, and the fill and text colours only a poster shows.
    void checkCardStyle(const JSONValue& style, const QString& path,
                        const BindingContext& context);
    // One part of a card's tree, `depth` containers deep: its kind, the keys that kind takes,
    // the options every part takes, then the kind's own checks.
    void checkPart(const JSONValue& part, const QString& path, int depth,
                   const BindingContext& context);
};
} // namespace merrowby
