#pragma once

// What a running app shows besides its state: its own icon, the tick of a status that shows a
// countdown, and which card its views draw.
//
// Main thread only. The icon announces only a different picture; every tick announces.

#include "core/json/JSONValue.h"
#include "core/surfaces/MenubarStatus.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <optional>

namespace merrowby {

class RunningApp;

class RunningLook : public QObject {
    Q_OBJECT

public:
    // Reads the icon from the store.
    explicit RunningLook(RunningApp& app);

    const QImage& customIcon() const { return m_customIcon; }
    void reloadIcon();

    // The menu bar status or the notch shows the clock: the app's clock ticks the status.
    bool liveStatus() const { return m_liveStatus; }
    qint64 statusTick() const { return m_statusTick; }
    void advanceStatusTick();

    // The card of that id (none: the first one).
    std::optional<JSONValue> card(const std::optional<QString>& id) const;
    // The card the menu bar popover or a pop-out shows.
    std::optional<QString> floatingCard() const;
    // None for a document that failed validation.
    std::optional<MenubarStatus> menubarStatus() const;

Q_SIGNALS:
    void iconChanged();
    void statusTicked();

private:
    RunningApp& m_app;
    QImage m_customIcon;
    bool m_liveStatus = false;
    qint64 m_statusTick = 0;
};

} // namespace merrowby
