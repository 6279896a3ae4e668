#pragma once

// The three alerts of an app's Sync to My Devices switch: the question before it turns on (what
// will travel between the user's devices), the question before it turns off, and the notice of
// why it can't or didn't turn on. Each is the program's own modal question panel: the program
// takes the keyboard for it and hands it back to the window the person was in once it is
// answered. The launch hands them to the library. Main thread only.

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace merrowby {

class RunningApp;
struct WindowContext;

namespace SyncAlerts {

// The app's name in the alerts: its document's text "name", else its id.
QString displayName(const RunningApp& app);

struct Texts {
    QString title;
    QString text;
};
// The question before sync turns on for the app with these inbox names; `encrypted` whether
// this device seals what it sends.
Texts onTexts(const RunningApp& app, const QStringList& inboxes, bool encrypted);
Texts offTexts(const RunningApp& app);

// True when the person pressed "Turn On".
QCoro::Task<bool> confirmSyncOn(RunningApp& app, QStringList inboxes, bool encrypted, const WindowContext& windows);
// True when the person pressed "Stop Syncing".
QCoro::Task<bool> confirmSyncOff(RunningApp& app, const WindowContext& windows);
// The notice titled "Sync to My Devices"; returns at once.
void showSyncNotice(QString text, const WindowContext& windows);
// The question with its confirming button first, then "Cancel"; true for the confirming one.
QCoro::Task<bool> syncAlert(QString title, QString text, QString confirm, const WindowContext& windows);

} // namespace SyncAlerts
} // namespace merrowby
