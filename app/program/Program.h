#pragma once

// The program's context: the one object the launch makes and hands, by reference, to the agent
// endpoint and the agent tools, in place of globals each would reach for. The launch fills it as
// its steps come to each part (the library once it has loaded, the question panel and the sheets
// where there is a display); what stays empty is a service this program doesn't have here.
// What the services need of the windows, which they can't include, is here as functions the
// launch binds. Tests make one of their own and fill what they use.
//
// Main thread only, like everything that reads it.
//
//   Program program;
//   program.library = &library;
//   const ToolAnswer answer = co_await MCPTools::callTool(program, name, arguments, client, cancel);

#include "core/async/Cancellation.h"
#include "core/grants/SystemAccess.h"
#include "core/json/JSONValue.h"
#include "core/view/View.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QQuickWindow;

namespace merrowby {

class Library;
class RunningApp;
struct ApprovalRequest;

namespace MCPTools {
struct PendingApproval;
}

// What the install flow asks of the desktop. An empty member is a service this program doesn't
// have here.
struct InstallServices {
    // Shows the approval sheet and answers true for Allow (false for Not now or a closed sheet).
    // None: nowhere to ask, and an install that needs the user's approval is refused.
    std::function<QCoro::Task<bool>(ApprovalRequest request)> askApproval;
    // Opens the app's setup sheet without bringing the program forward.
    std::function<void(RunningApp& app)> showSetup;
    // The accesses among those given that the system doesn't allow now. None: each one that
    // SystemAccesses::allowedNow denies.
    std::function<QCoro::Task<std::vector<SystemAccess>>(std::vector<SystemAccess> needed)> missingAccess;
    // Asks the person for the missing accesses of an installed document; the install doesn't wait.
    std::function<void(std::vector<SystemAccess> missing, JSONValue document)> askForMissing;
    // Fetches an icon given as an https address into PNG bytes. None: IconImage::fetch.
    std::function<QCoro::Task<QByteArray>(QUrl url)> fetchIcon;
    // The longest a call waits for the sheet before answering pending_approval; the sheet stays.
    double waitSeconds = 600;

    // ---- the bundle installs' own questions and reports ----
    // A modal question or report: the title, the text, the buttons in order (one: a report), and
    // with `field` a text field whose placeholder it is. `informational` reports a success.
    struct Alert {
        QString title;
        QString text;
        QStringList buttons;
        bool informational = false;
        std::optional<QString> field;
    };
    // The index of the button pressed (none when the alert was closed unanswered) and the text
    // typed into the field.
    struct AlertAnswer {
        std::optional<int> button;
        QString typed;
    };
    // None: nowhere to ask; questions are declined and reports logged.
    std::function<QCoro::Task<AlertAnswer>(Alert alert)> alert;
    // The ready panel of a freshly installed app, with where it came from and whether to offer it
    // to the user's other devices. None: a report that it is installed is shown instead.
    std::function<void(RunningApp& app, QString source, bool asksOtherDevices)> showReady;
    // Whether the app's setup sheet is open now.
    std::function<bool(const QString& id)> setupOpen;
};

// What shows a checked show_ui request to the user and waits for the answer ({"status",
// "button"?, "values"}), given the asking client's display name.
using QuestionAsker = std::function<QCoro::Task<JSONValue>(JSONValue request, QString askedBy)>;

// The port of the live listener of an app's inbox, or none.
using InboxPortLookup = std::function<std::optional<int>(const QString& app, const QString& inbox)>;

// Shows a floating panel of the program's own, titled `title`, that draws `view` `width` points
// wide in the desktop's look and takes the keyboard. `closing` runs on every close event, the
// person's, the window manager's and the owner's own, which the owner tells apart by having let
// go of the window first.
using PanelShower = std::function<std::unique_ptr<QQuickWindow>(QString title, double width, view::View view,
                                                                std::function<void()> closing)>;

struct Program {
    Program() = default;
    // Handed by reference: the parts share one context, never a copy of it.
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The one library of installed apps; none until the launch has loaded it, and again once the
    // launch is being taken down.
    Library* library = nullptr;
    // The store root whose "events" folder takes the "mcp.call" records of the tools; while it
    // is unset calls run and answer as usual and no record is written.
    std::optional<QString> storeRoot;
    // The question panel of show_ui; none without a screen, where show_ui refuses.
    QuestionAsker askQuestion;
    // The program's own question that confirms what an agent asked for, as the question panel's
    // request: the title (its first 80 characters), the message, then Cancel and `button`,
    // which answers with the button "confirm". None: nothing can be confirmed.
    std::function<JSONValue(const QString& title, const QString& message, const QString& button)> confirmation;
    // Once one of the program's own questions has closed, the keyboard goes back to the
    // application the person came from, unless the program activated itself again since. None:
    // no window takes the keyboard here.
    std::function<void()> handBack;
    // A floating panel of the program's own; none: no panel shows here.
    PanelShower showPanel;
    // What the install flow asks of the desktop.
    InstallServices install;
    // The port listeners' look-up, for the inbox entries agents read; none: no port is listed.
    InboxPortLookup inboxPort;
    // The approval sheets open now, by app id: one sheet per app id at a time. The approval wait
    // adds an app's entry when it shows the sheet and removes it once the sheet is answered.
    QHash<QString, std::shared_ptr<MCPTools::PendingApproval>> approvals;
    // One approval sheet is up at a time: whether one is, and the approvals waiting for theirs,
    // each woken when its turn comes.
    struct ApprovalSheets {
        bool up = false;
        std::deque<Wakeup> waiting;
    } sheets;
};

} // namespace merrowby
