#pragma once

// While any app records the screen or the microphone, the program shows one more item in the
// system tray: a red record symbol whose tooltip names the recording apps and whose menu stops
// each recording. It goes when nothing records. The recordings belong to their recorders; this
// only shows them and offers the stop commands. `RecordingPill` is the small red "Recording"
// label with a running timer that an app's card header shows while that app records.

#include "core/base/Observers.h"
#include "core/json/JSONValue.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace merrowby {

namespace view {
class View;
}

// The running recordings: app id to the start of its recording.
using RecordingMap = QHash<QString, QDateTime>;

// What the indicator reads and stops; the recorders fill it.
class RecordingSources {
public:
    virtual ~RecordingSources() = default;
    virtual RecordingMap microphone() const = 0;
    virtual RecordingMap screen() const = 0;
    // Calls `changed` after either map changes, while the subscription lives.
    virtual Subscription subscribe(std::function<void()> changed) = 0;
    // Finishes the app's screen recording and keeps its file.
    virtual void stopScreen(const QString& app, const QString& reason) = 0;
    // Stops the app's microphone recording and deletes its file.
    virtual void cancelMicrophone(const QString& app) = 0;
};

// The tray item as its host draws it. Texts are ready for the tray protocol: the tooltip is
// markup (an app's name in it is escaped) and menu labels escape the mnemonic mark, so an app
// name can neither format the tooltip nor pick a key of the menu.
struct TrayItem {
    struct Entry {
        QString label; // escaped
        QString app;   // the app id it stops
        bool screen = false;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    QString symbol = QStringLiteral("record.circle.fill");
    QString accessibleName = QStringLiteral("Recording");
    QString tooltip; // markup
    std::vector<Entry> menu;
    friend bool operator==(const TrayItem&, const TrayItem&) = default;
};

// Shows, replaces and removes the tray item.
class TrayHost {
public:
    virtual ~TrayHost() = default;
    virtual void show(const TrayItem& item) = 0;
    virtual void remove() = 0;
};

namespace TrayText {
// Plain text made safe inside tooltip markup.
QString markup(const QString& plain);
// Plain text made a menu label that shows as written: the mnemonic mark "_" doubled.
QString menuLabel(const QString& plain);
} // namespace TrayText

class RecordingIndicator {
public:
    // `nameOf` gives an installed app's display name (none: not installed); `defer` runs a
    // function later on the main thread (a zero-time single shot).
    RecordingIndicator(RecordingSources& sources, TrayHost& host,
                       std::function<std::optional<QString>(const QString&)> nameOf,
                       std::function<void(std::function<void()>)> defer = {});
    RecordingIndicator(const RecordingIndicator&) = delete;
    RecordingIndicator& operator=(const RecordingIndicator&) = delete;

    // Reads both maps and applies them.
    void refresh();
    // Creates, fills or removes the item.
    void update(const RecordingMap& microphone, const RecordingMap& screen);
    // Refreshes now and again once after each change of the recordings.
    void watch();
    // The person chose the menu entry at this index; an index outside the menu does nothing.
    void choose(int index);

    const std::optional<TrayItem>& item() const { return m_item; }

    // How an app is named in the item: its document's top-level "name" when that is a text,
    // else its id; an id with no installed app (no document) is shown as itself.
    static QString displayName(const QString& id, const JSONValue* document);

private:
    RecordingSources& m_sources;
    TrayHost& m_host;
    std::function<std::optional<QString>(const QString&)> m_nameOf;
    std::function<void(std::function<void()>)> m_defer;
    std::optional<TrayItem> m_item;
    std::optional<Subscription> m_watching; // from the first watch on
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_pending = false;
};

// The header's red "Recording" label with the time since `started`, counting up.
struct RecordingPill {
    QDateTime started;
    bool screen = false;

    // "Recording the screen" or "Recording from the microphone".
    QString helpText() const;
    // The time since the start as the pill shows it: "0:05", "12:34", "1:02:03".
    static QString elapsedText(const QDateTime& started, const QDateTime& now);

    view::View body() const;
};
} // namespace merrowby
