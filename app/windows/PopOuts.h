#pragma once

// What the pop-out windows keep in the program's user settings: the list of app ids whose
// pop-outs come back at the next launch ("openPopOuts", in the order they were added) and each
// app's keep-on-top, bare mode, frame and tab ("popOut.<id>.pinned", ".bare", ".frame", ".tab").
// The launch makes one over the program's settings file and hands it to the windows in their
// WindowContext; main thread only.

#include "core/platform/AppTab.h"
#include "core/shell/Geometry.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QSettings;

namespace merrowby {

class RunningApp;

class PopOuts : public QObject {
    Q_OBJECT
public:
    explicit PopOuts(const QString& settingsPath);
    ~PopOuts() override;

    const QStringList& ids() const { return m_ids; }
    // Assigns the list; an equal one changes nothing.
    void setIds(QStringList ids);
    // Drops every occurrence of the id and, when open, adds it at the end; stores the list
    // every time and always tells observers.
    void set(const QString& id, bool open);

    // The stored Bool, or none when nothing (or no Bool) is stored.
    std::optional<bool> flag(const QString& key) const;
    void setFlag(const QString& key, bool value);
    // The stored frame, or none when it doesn't read as a rectangle of width above 0.
    std::optional<Rect> frame(const QString& app) const;
    void setFrame(const QString& app, const Rect& frame);
    std::optional<QString> text(const QString& key) const;
    void setText(const QString& key, const QString& value);

    // The app's pop-out tabs (those of its floating view for this platform).
    static std::vector<AppTab> tabs(const RunningApp& app);
    // The stored tab when it is still one of the app's tabs.
    std::optional<QString> tab(const RunningApp& app) const;

Q_SIGNALS:
    void idsChanged();

private:
    std::unique_ptr<QSettings> m_settings;
    QStringList m_ids;
};

} // namespace merrowby
