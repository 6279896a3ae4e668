#pragma once

// The files the program leaves for the desktop widgets, and the one place that knows them. A
// widget can't run an app: it draws one card from a snapshot of it (the card's parts unresolved,
// with the app's binding roots as they were) and lists the cards it can show from an index
// beside the snapshots. The program writes these files, the widget host only reads them.
//
// All of it lives in the folder "widgets" of the shared group container,
// $XDG_DATA_HOME/Merrowby/group (~/.local/share/Merrowby/group), made for the owner only:
//   widgets/index.json    a JSON array of {"id", "name"}, in the order the writer gives
//   widgets/<app>.json    one snapshot, at most maxBytes bytes
// and nothing else for long: every index write removes what is neither.

#include "core/base/Result.h"
#include "core/json/JSONValue.h"

#include <QByteArray>
#include <QDateTime>
#include <QLatin1StringView>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace merrowby {

// One card of one app, as a widget draws it. Encoded as one JSON object with exactly the keys
// "app", "name", "layout", "footer", "style", "roots", "unavailable", "written", "cardStyle";
// the three optional ones are left out when absent.
struct WidgetSnapshot {
    QString app;                        // the app id
    QString name;                       // the document's "name" when it is a text, else the id
    JSONValue layout;                   // the card's "layout", bindings left as text
    std::optional<JSONValue> footer;    // the card's "footer"
    std::optional<JSONValue> style;     // the document's top-level "style"
    JSONObject roots;                   // the app's binding roots when the snapshot was made
    QMap<QString, QString> unavailable; // action name -> why it can't run here, in words
    double written = 0;                 // whole seconds since 1970 when it was made
    std::optional<JSONValue> cardStyle; // the card's own "style"

    friend bool operator==(const WidgetSnapshot&, const WidgetSnapshot&) = default;

    JSONValue toJSON() const;
    // None when a required key is missing or of the wrong type; a null optional member reads
    // back as absent.
    static std::optional<WidgetSnapshot> fromJSON(const JSONValue& value);
};

namespace WidgetSnapshots {

// One row of the index.
struct Entry {
    QString id;   // the app id
    QString name; // the display name
    friend bool operator==(const Entry&, const Entry&) = default;
};

// The widget kind whose widgets the reload signal asks to read their files again.
inline constexpr QLatin1StringView kind{"card"};
// The largest encoded snapshot that is written.
inline constexpr qsizetype maxBytes = 262144;
// The reload signal: after writing new files the program emits it on the session bus, from
// this path of this interface, with the kind as its one argument; a widget host reads its
// widgets' files again when it hears it.
inline constexpr QLatin1StringView signalPath{"/com/merrowby/Widgets"};
inline constexpr QLatin1StringView signalInterface{"com.merrowby.Widgets"};
inline constexpr QLatin1StringView reloadSignal{"ReloadTimelines"};
// The folders' and files' modes: the owner's alone.
inline constexpr unsigned folderMode = 0700;
inline constexpr unsigned fileMode = 0600;

// The shared container of a group: $XDG_DATA_HOME/Merrowby/group for the group the program
// shares with its widgets (Secrets::widgetGroup), none for any other group.
std::optional<QString> container(const QString& group);
// The folder "widgets" inside it, or none.
std::optional<QString> folder(const QString& group);
// Makes the container around a folder of it (the folder's parent) for the owner only, tightened
// to that when it was made wider before; a link in its place is refused. Every writer into the
// container calls it before making its own folder there.
Result<void> makeContainerOf(const QString& folder);

// The snapshot of the card the platform shows (else the first card without "params"), or none
// for a document without a text "app", without cards, without such a card, or whose card has no
// "layout".
std::optional<WidgetSnapshot> make(const JSONValue& document, const JSONObject& state, const JSONObject& settings,
                                   const JSONObject& meta, const QMap<QString, QString>& unavailable,
                                   const QString& platform, const QDateTime& now);

// True when the card shows time that changes and needs an entry every minute.
bool ticks(const WidgetSnapshot& snapshot);

// The snapshot's JSON with sorted keys, leaving out `written` and, unless the layout or footer
// mentions "$meta", the "meta" root: equal bytes mean nothing a widget shows has changed.
std::optional<QByteArray> fingerprint(const WidgetSnapshot& snapshot);

// Writes <app>.json in the folder atomically, for the owner only; false (and the old file
// removed) when the encoding is larger than maxBytes. Fails when the folder can't be made, the
// app id isn't one (no path is ever built from it) or the file can't be written.
Result<bool> write(const WidgetSnapshot& snapshot, const QString& folder);
// The snapshot of the app, or none for an id that isn't an app id (nothing is read then), a
// missing, oversized, linked or undecodable file, or one that names another app.
std::optional<WidgetSnapshot> read(const QString& app, const QString& folder);

// Writes index.json atomically and removes every other file of the folder but the listed apps'
// snapshots. Entries whose id isn't an app id are written but keep no file.
Result<void> writeIndex(const std::vector<Entry>& entries, const QString& folder);
// The index; empty when missing or unreadable.
std::vector<Entry> index(const QString& folder);

// "merrowby://card/<app>", or none when that isn't a valid URL.
std::optional<QUrl> link(const QString& app);
// The app id of such a link: scheme exactly "merrowby", host exactly "card", the last path
// component an app id; none for anything else. A QUrl holds its scheme and host folded to lower
// case, so only the link's text shows how they were written: give the text where a link comes
// from outside.
std::optional<QString> app(const QString& link);
std::optional<QString> app(const QUrl& url);

} // namespace WidgetSnapshots
} // namespace merrowby
