#pragma once

// What the checks of one document share. Each area of the check is a class of its own that is
// handed this context: DocumentChecker (the document, its declarations and the permissions
// cross-check), TextChecker (texts and bindings), ValueChecker (values many sections share),
// ActionChecker and StepChecker (actions and the step frame), CardChecker and PartChecker (cards
// and the part walk). The context holds only what more than one area needs: the document and
// the app's files, the names the document declares, the findings with the operations that
// record them and read values, and what the walk gathers for the permissions cross-check.
// Whatever one area alone needs stays in that area's class.
//
// One context serves one validation on one thread and is then dropped.

#include "core/base/WordIndex.h"
#include "core/catalogue/Issue.h"
#include "core/json/JSONValue.h"
#include "core/permissions/Permission.h"
#include "core/syntax/Expression.h"
#include "core/validate/CheckWords_p.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace merrowby {

// State key (or source name) to its type word, hashed for the lookups every binding and state
// step makes. Its keys come in no order: the walks that list them sort them.
class StateTypes {
public:
    StateTypes() = default;
    StateTypes(std::initializer_list<std::pair<QString, QString>> list) { *this = list; }
    StateTypes& operator=(std::initializer_list<std::pair<QString, QString>> list)
    {
        m_types.clear();
        for (const auto& [key, type] : list)
            m_types.insert(key, type);
        return *this;
    }

    void insert(const QString& key, const QString& type) { m_types.insert(key, type); }
    void reserve(qsizetype size) { m_types.reserve(size); }
    bool contains(const QString& key) const { return m_types.contains(key); }
    // The type word of a declared key, or null.
    const QString* typeOf(const QString& key) const
    {
        const auto found = m_types.constFind(key);
        return found == m_types.constEnd() ? nullptr : &*found;
    }
    // The type word of a declared key, or an empty text.
    QString value(const QString& key) const { return m_types.value(key); }
    QStringList keys() const { return m_types.keys(); }

    friend bool operator==(const StateTypes&, const StateTypes&) = default;

private:
    QHash<QString, QString> m_types;
};

// Hashes a text for the tables one validation fills. Its call is not noexcept, unlike
// std::hash<QString>'s: that has the standard tables keep each entry's hash, instead of hashing
// every text again each time they grow.
struct TextHash {
    size_t operator()(const QString& text) const { return qHash(text); }
};

// The names the document declares. The declaration passes fill them before any section is
// checked, so that no check depends on the order of the document's keys; after that every area
// only reads them. Maps and sets are ordered so that anything walked in order (suggestions,
// reports) comes out the same on every run; the state types' walks sort their keys.
struct Declarations {
    StateTypes stateTypes;               // state key (or source name) to its type word
    QMap<QString, QString> settingTypes; // setting key to its "type" ("text" by default)
    std::set<QString> settingKinds;      // settings declared with a "kind"
    std::set<QString> settingDefaults;   // settings declared with a "default"
    std::set<QString> sourceNames;
    QStringList actionNames;                          // sorted by code points; fixed once checks begin
    QStringList jobNames;                             // the actions that run as jobs
    QMap<QString, QMap<QString, QString>> actionArgs; // action to (arg to type text), where it has args
    std::set<QString> confirmedActions;               // actions that have a "confirm"
    QStringList scriptNames;                          // sorted
    QStringList cardIDs;
    QMap<QString, QMap<QString, QString>> cardParams; // card id to (param to type)
    std::set<QString> requiredSettings;               // settings declared "required": true
    QMap<QString, QStringList> oauthHosts;            // sign-in name to its lower-cased hosts

    // Whether the document declares the action. The names are hashed on the first question,
    // once the declaration passes are over.
    bool declaresAction(const QString& name) const;
    // The names of the args an action declares, in code-point order (none for an action without
    // args); sorted on the first question about the action.
    const QStringList& argNames(const QString& action) const;
    // The arg types an action declares (none for an action without args), found by a hash of
    // the names made on the first question.
    const QMap<QString, QString>& argsOf(const QString& action) const;

private:
    mutable std::optional<QSet<QString>> m_actionSet;
    mutable QHash<QString, QStringList> m_argNames;
    mutable std::optional<QHash<QString, QMap<QString, QString>>> m_argTypes;
};

// Which extra roots a binding may read where its text stands. Sections outside actions and
// cards pass `{}`; a present but empty `args` or `params` still counts as present.
struct BindingContext {
    bool inTemplate = false;                 // $item and $index exist
    std::optional<std::set<QString>> args;   // the action's arg names, inside an action
    std::set<QString> results;               // "as" names of earlier steps
    std::optional<std::set<QString>> params; // the card's params, in a card with params

    friend bool operator==(const BindingContext&, const BindingContext&) = default;
};

class CheckContext final {
public:
    // A remote picture host and where the document shows it.
    struct ImageHost {
        QString host;
        QString path;
    };
    // A permission the document needs, with the path of the value that needs it.
    struct Need {
        PermissionNeed need;
        QString path;
    };

    explicit CheckContext(JSONValue document = JSONValue(), QMap<QString, QByteArray> files = {}, bool showUI = false);

    const JSONValue document;
    const QMap<QString, QByteArray> files; // the app's carried files, by relative path
    const bool showUI;                     // an agent's show_ui request rather than an installed app
    int submitButtons = 0;                 // show_ui buttons with a text "submit", for the request check

    Declarations declared;
    // Args the system itself hands to an action where a part or source runs it. The walks of
    // cards and sources add them before the actions are checked, which count them as declared.
    QMap<QString, std::set<QString>> implicitArgs;

    // ---- Gathered by the permissions list and the inbox sources ----------------------------

    // A permission the document declares, with the path of its declaration.
    struct DeclaredPermission {
        Permission permission;
        QString path;
    };
    // Every entry of "permissions" that parses, in list order, repeats included; complete once
    // the permissions list has been checked, before any other section.
    std::vector<DeclaredPermission> permissions;
    // Whether the list declares exactly this permission.
    bool declares(const Permission& permission) const;

    std::set<QString> inboxNames;          // every inbox a source listens on
    std::set<int> listenPorts;             // every valid port an inbox listens on
    QMap<QString, QString> inboxReceivers; // inbox to the existing action it runs
    std::set<QString> inboxActions;        // the existing actions inboxes run

    // ---- Gathered by the walk for later checks ---------------------------------------------

    // A state key a canvas writes, with the path of the canvas's "bind".
    struct CanvasBind {
        QString key;
        QString path;
    };
    QStringList canvasIDs;               // the canvases' ids, in the order the cards are checked
    std::vector<CanvasBind> canvasBinds; // for the bind-conflict and sync checks
    std::set<QString> fieldBinds;        // state keys fields and checklists write

    // ---- Findings ------------------------------------------------------------------------

    std::vector<Issue> errors;
    std::vector<Issue> warnings;

    void error(const QString& path, const QString& code, const QString& message,
               std::optional<QStringList> allowed = std::nullopt);
    void warning(const QString& path, const QString& code, const QString& message,
                 std::optional<QStringList> allowed = std::nullopt);
    // wrong_type: "Expected <expected>, found <type> <shown value>".
    void wrongType(const QString& path, const QString& expected, const JSONValue& found);

    // ---- Gathered for the permissions cross-check -----------------------------------------

    std::vector<Need> needs;
    std::vector<ImageHost> imageHosts;
    bool hasBoundImage = false; // some picture takes its source from a binding
    bool hasMessage = false;    // the cards hold a message part

    // Keeps a permission the document needs, for the comparison with the declared ones.
    void need(const PermissionNeed& permission, const QString& path);

    // ---- Gathered for the checks of scripts and sign-ins -----------------------------------

    std::set<QString> usedScripts; // scripts some source or step runs, declared or not
    std::set<QString> usedOAuth;   // sign-ins some fetch uses

    // ---- Parsed texts ----------------------------------------------------------------------
    // Documents repeat their texts, and parsing one gives the same every time: each text is
    // parsed once per validation. The references stay valid as long as the context.

    struct ParsedText {
        ParsedText() = default;
        // The bindings point into the expression this entry holds: a copy would outlive it.
        ParsedText(const ParsedText&) = delete;
        ParsedText& operator=(const ParsedText&) = delete;

        std::shared_ptr<const Expression> expression;
        BindingError error;                          // when there is no expression
        QVarLengthArray<const Binding*, 4> bindings; // the expression's own bindings, with their pipes
        // A context in which the bindings gave no finding. Their check reads only the bindings,
        // the context and the declarations, which no longer change once the walk has begun:
        // the same text in an equal context gives none again.
        mutable std::optional<BindingContext> cleanIn;
    };
    const ParsedText& parsedText(const QString& text);
    // The binding a text is as a whole, its pipes included; none for a text of another form.
    const Binding* wholeBinding(const QString& text);
    // The state key a "bind" names: a binding of a root alone, with or without pipes.
    std::optional<QString> boundKey(const JSONValue& bind);
    // The literal of a bool's or number's plain text.
    const Expression& literal(const QString& text);

    // ---- Reading values ----------------------------------------------------------------
    // The paths are joined only for a finding. Each records wrong_type when the value has another shape and then gives
    // none, so that the caller skips what depends on it. The pointers point into the value's payload, which every copy
    // of the value shares.

    const JSONObject* object(const JSONValue& value, const CheckWords::MemberPath& path, const QString& expected);
    const JSONArray* array(const JSONValue& value, const CheckWords::MemberPath& path, const QString& expected);
    // Expects true or false.
    void boolean(const JSONValue& value, const CheckWords::MemberPath& path);
    // The text; too_long when it has more than `max` user-perceived characters (the text is
    // still given).
    std::optional<QString> text(const JSONValue& value, const CheckWords::MemberPath& path,
                                std::optional<qsizetype> max = std::nullopt);
    // The number; a fraction where `whole` is asked for, and a number outside [min, max], are
    // recorded independently and the number is still given.
    std::optional<double> number(const JSONValue& value, const CheckWords::MemberPath& path,
                                 std::optional<double> min = std::nullopt, std::optional<double> max = std::nullopt,
                                 bool whole = false);
    // One of the words, exactly (case matters); invalid_value with a suggestion otherwise.
    void oneOf(const JSONValue& value, const QStringList& allowed, const CheckWords::MemberPath& path);
    // unknown_key for each key not allowed, in ascending code-point order of the keys.
    // `where` names the object ("an action").
    void unknownKeys(const JSONObject& members, const QStringList& allowed, const CheckWords::MemberPath& path,
                     const QString& where);
    // Whether every key of the object is in `allowed`: callers that name the object with a
    // built text ask this first, so that the text is built only when there is a finding.
    static bool allowsAll(const JSONObject& members, const QStringList& allowed);
    // The same through a list indexed once (a kind's keys).
    static bool allowsAll(const JSONObject& members, const WordIndex& allowed);
    // missing_key for each required key the object lacks, in the order given. `what` names
    // the object ("a show_ui request"); its first character is upper-cased.
    void requireKeys(const JSONObject& members, const QStringList& required, const CheckWords::MemberPath& path,
                     const QString& what);
    // Whether the name passes isName; invalid_name when it doesn't. `kind` starts the message
    // ("State key").
    bool checkName(const QString& name, const CheckWords::MemberPath& path, const QString& kind);

private:
    std::unordered_map<QString, ParsedText, TextHash> m_parsedTexts;
    std::unordered_map<QString, Expression, TextHash> m_literals;
};
} // namespace merrowby
