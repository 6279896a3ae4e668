#pragma once

// The top-level "sources": each source's name and keys, its one kind, the members every kind
// shares ("platforms", "when", "ignore", the on-change trigger), and the check its kind's row
// names (core/catalogue/SourceKinds.h).
// The kinds that run by themselves are checked in CheckSourceKinds.cpp, inbox sources in
// CheckInboxes.cpp.

#include "core/catalogue/SourceKinds.h"
#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckTexts_p.h"
#include "core/validate/CheckValues_p.h"

namespace merrowby {

class SourceChecker final {
public:
    explicit SourceChecker(CheckContext& context);

    void checkSources(const JSONValue& sources);
    // A source's "platforms", which may only narrow `runsOn`, the platforms of its kind.
    void checkSourcePlatforms(const JSONValue& value, const QString& kind, const QStringList& runsOn,
                              const QString& path);
    // "on_change": an action's name, or { "action", "watch" }. The action is handed the
    // source's value and the one before.
    void checkSourceOnChange(const JSONValue& value, const QString& path);

    // The kinds' own checks, each given the source's members, its kind's row and its path.
    void checkSystemSource(const JSONObject& source, const SourceKind& kind, const QString& path);
    void checkDeviceListSource(const JSONObject& source, const SourceKind& kind, const QString& path);
    void checkClipboardSource(const JSONObject& source, const SourceKind& kind, const QString& path);
    void checkIgnoredApps(const JSONValue& value, const QString& path);
    void checkFolderSource(const JSONObject& source, const SourceKind& kind, const QString& path);
    void checkCalendarSource(const JSONObject& source, const SourceKind& kind, const QString& path);
    void checkActivitySource(const JSONObject& source, const SourceKind& kind, const QString& path);
    void checkInboxSource(const JSONObject& source, const SourceKind& kind, const QString& path);
    void checkFromApps(const JSONValue& value, const QString& path);
    void checkInboxPort(const JSONValue& value, const JSONObject& source, const QString& path);

    static constexpr qsizetype maxIgnoredApps = 200;
    // The program's own loopback port, for agents and inbox posts.
    static constexpr int ownPort = 47311;

private:
    void checkSource(const JSONValue& value, const QString& name, const QString& path);
    void checkCommandSource(const JSONObject& source, const QString& kind, const QString& path);
    // "every" of a kind that polls: a number of seconds, at least the catalogue's minimum.
    void checkEvery(const JSONValue& value, const QString& path);
    // A dotted path into a value; `like` ends the message of a bad one.
    void checkSelect(const JSONValue& value, const QString& path, const QString& into, const QString& like);
    // not_for_this_kind for each key outside `allowed`, in code-point order, with the message
    // "'<key>' " and `rest`.
    void refuseKeys(const JSONObject& source, const QStringList& allowed, const QString& path, const QString& rest);

    CheckContext& m_context;
    TextChecker m_texts;
    ValueChecker m_values;
};
} // namespace merrowby
