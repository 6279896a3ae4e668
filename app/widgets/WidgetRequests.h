#pragma once

// The program's side of a widget's button. The widget host can't run an action: it leaves a
// request in the folder "widget-actions" of the shared group folder (core/surfaces'
// WidgetActions) and sends a notice on the session bus. At each notice every waiting request is
// taken and checked against the app and its card as they are now; a button still shown runs its
// action with the arguments the card gives it now (an action that asks a text confirmation opens
// the card instead), the click is written to the app's activity log, and the request gets its
// done mark when its run has ended. Clicks made while the program wasn't running are answered
// at the start, never run.
//
// Main thread only. Works inside the widget feed, which decides which apps are offered and keeps
// their snapshots.

#include "core/surfaces/WidgetActions.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

namespace merrowby {

class Library;
class RunningApp;
class WidgetFeed;

class WidgetRequests : public QObject {
    Q_OBJECT

public:
    // The results a click's "widget.click" event records.
    static constexpr QLatin1StringView started{"started"};
    static constexpr QLatin1StringView notRun{"not run"};
    static constexpr QLatin1StringView notShown{"not shown"};
    static constexpr QLatin1StringView cardNotOffered{"card not offered"};
    static constexpr QLatin1StringView openedToConfirm{"opened the card to confirm"};
    // The spacing of the reload asked for when a widget stopped waiting for a click that changed
    // its card.
    static constexpr double clickSpacing = 10;

    // Requests in `folder` (the folder "widget-actions"), handled within `feed`.
    WidgetRequests(WidgetFeed& feed, QString folder, QObject* parent = nullptr);

    // Listens for the widgets' notice on the session bus and answers, unrun, every click that
    // waited while the program wasn't running. Once.
    void observe();
    // Takes and handles every waiting request, oldest click first.
    void run();

    // Appends the app's "widget.click" event for the request with the result.
    static void logClick(RunningApp& app, const WidgetActions::Request& request, const QString& result);

    // Opens a card's link; the system's handler of links unless a test puts its own.
    std::function<void(const QUrl&)> openLink;

private Q_SLOTS:
    void noticed(const QString& name);

private:
    void handle(const WidgetActions::Request& request);
    // `run` once the library's grants are verified, or as they stand when the wait ends without.
    static QCoro::Task<void> runOnceVerified(QPointer<WidgetRequests> self, QPointer<Library> library);

    WidgetFeed& m_feed;
    QString m_folder;
    bool m_observing = false;
};

} // namespace merrowby
