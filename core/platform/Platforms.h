#pragma once

// Where an app document runs: `macos` (this program) and `ios` (the user's phone). Answers
// for each source, step, action, setting and permission, for the app as a whole, and the
// reports agents receive. Pure functions over documents and fixed tables; malformed input is
// never an error, it reads as absent. Every list of platforms comes in the order macos, ios.

#include "core/catalogue/Issue.h"
#include "core/json/JSONValue.h"
#include "core/platform/AppTab.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <vector>

namespace merrowby {

namespace Platforms {

// ---- What runs where ----------------------------------------------------------------------

// The names documents give the platforms: the computer this program runs on, and the phone.
inline const QString macos = QStringLiteral("macos");
inline const QString ios = QStringLiteral("ios");

// The platform this program plays in documents: macos.
const QString& current();

// The setting types the phone can't pick by itself, and those its settings form fills in.
const QStringList& macOnlySettingTypes();   // folder, file, storage
const QStringList& phoneFormSettingTypes(); // text, url, number, duration, toggle, select

// Whether a value exists on a platform by its own "platforms" key: a value that is not an
// object, or has no "platforms" array, exists everywhere; an empty array nowhere.
bool shows(const JSONValue& value, const QString& platform);
// The same, given the value's "platforms" member (nullptr when it has none).
bool listsPlatform(const JSONValue* platforms, const QString& platform);
// The members whose value shows on the platform, keys and order unchanged.
JSONObject only(const JSONObject& members, const QString& platform);
// The known platforms among `platforms`, in platform order.
QStringList inOrder(const QSet<QString>& platforms);

// Whether a step sends to what a "send:" permission names (the text after "send:"): an inbox
// alone is this app's own inbox, reached by a step without "app"; "<app>/<inbox>" a step whose
// "app" is that exact text, or any text for the app "*".
bool sendCovers(const JSONValue& step, const QString& target);

// The document's sources that show on the platform by their "platforms" key alone.
JSONObject sources(const JSONValue& document, const QString& platform);
// A source's platforms by its kind alone (a system source by its word).
QStringList source(const JSONValue& source);
// A source's platforms in its document: the inbox rule and its "platforms" key applied.
QStringList source(const JSONValue& source, const JSONValue& document);

// The platforms on which every step of the list runs; an empty list runs everywhere.
QSet<QString> steps(const JSONArray& steps);
// The platforms on which the document's action `name` can run; empty when it has none.
QStringList action(const QString& name, const JSONValue& document);

// Whether the phone sets up a Mac-only setting type by itself (a storage that takes s3).
bool phoneSetsUp(const JSONValue& setting);
// Whether the setting can't be set up on the platform.
bool blocks(const JSONValue& setting, const QString& platform);
// Whether the phone's settings form can fill the setting in.
bool phoneForm(const JSONValue& setting);

// ---- The app as a whole ---------------------------------------------------------------------

// The reason given for an action that runs only on the phone.
const QString& needsIPhone(); // "Needs iPhone"

// The keys under which a step holds more steps: "then", "else", "do".
const QStringList& nestedStepLists();
// The nested step lists' keys and more, as a set.
QSet<QString> nestedStepListsAnd(std::initializer_list<QString> more);
// Whether an object may have a member under one of `keys`: a key outside ASCII may be another
// form of one, which only a lookup tells. A step nearly always has none of the keys the walks
// look up, and is spared the lookups.
bool mayHave(const JSONValue& value, const QSet<QString>& keys);

// Why the app can't run on the platform, or none when it can. Only the phone is ever blocked.
std::optional<QString> appBlocker(const JSONValue& document, const QString& platform);
// The platforms on which the app can run; always starts with macos.
QStringList app(const JSONValue& document);
// Action name -> needsIPhone() for the actions that run on the phone but not on the Mac.
QMap<QString, QString> macUnavailableActions(const JSONValue& document);
// The action's "label" when it is a text, else its name with "_" and "-" as spaces and the
// first letter upper-cased.
QString actionLabel(const JSONValue& document, const QString& action);
// A short phrase for a list of platforms: "Desktop only", "Desktop + iPhone", "Nowhere yet".
QString summary(const QStringList& platforms);
// {"platforms": app(), "summary": summary(app()), "runs_on": Analysis::actions()}.
JSONValue report(const JSONValue& document);

// The answers above for one document, each worked out once, for the reports that all read
// them (a valid app's answer asks for each of them several times over). The document must
// outlive it.
class Analysis {
public:
    explicit Analysis(const JSONValue& document);

    const JSONValue& document() const { return m_document; }
    // appBlocker(document, platform).
    std::optional<QString> blocker(const QString& platform) const;
    // app(document).
    const QStringList& app() const { return m_app; }
    // Action name -> the platforms of `app()` on which the action can run, in no order.
    const QHash<QString, QStringList>& actions() const { return m_actions; }

private:
    const JSONValue& m_document;
    std::vector<std::optional<QString>> m_blockers; // one per known platform, in order
    QStringList m_app;
    QHash<QString, QStringList> m_actions;
};

JSONValue report(const Analysis& analysis);

// The warnings (all "unsupported_on") and one line per known target of a validation that
// targets chosen platforms.
struct TargetReport {
    std::vector<Issue> warnings;
    QStringList lines;
};
TargetReport targetReport(const JSONValue& document, const QStringList& targets);
TargetReport targetReport(const Analysis& analysis, const QStringList& targets);

// A view's card: its "card", else the "card" of its first tab.
std::optional<QString> viewCard(const JSONValue* view);
// The card the platform opens first, or none.
std::optional<QString> cardID(const JSONValue& document, const QString& platform);
// The tabs of the platform's view (views.phone on the phone, views.floating elsewhere).
std::vector<AppTab> tabs(const JSONValue& document, const QString& platform);

// ---- Permissions --------------------------------------------------------------------------

// The platforms on which a permission can ever be used; empty for a text that isn't one.
QStringList permission(const QString& text);
// The platforms on which the document uses the permission.
QStringList permission(const QString& text, const JSONValue& document);
// The document's permission texts that matter on the platform and those that only matter on
// another one, each in document order. A text that isn't a permission stays here.
struct PermissionSplit {
    QStringList here;
    QStringList elsewhere;
};
PermissionSplit permissions(const JSONValue& document, const QString& platform);

} // namespace Platforms

namespace Connections {

// Whether a text is a connection name: 1 to 40 characters of a-z, digits (of any script) and
// "-", not starting with "-".
bool isName(const QString& text);
// The connections the document's sources and steps name ("env" values "connection:<name>",
// and "auth" names), on one platform or, with none, on any; sorted, each once.
QStringList used(const JSONValue& document, const std::optional<QString>& platform);

} // namespace Connections
} // namespace merrowby
