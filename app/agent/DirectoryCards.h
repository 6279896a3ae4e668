#pragma once

// Apps between this computer, the user's other signed-in devices and the site's public
// Directory: the cards the other devices have and this one lacks, listed in a menu by device
// and added through the bundle install flow; an app submitted to the Directory after a question
// with an optional note to the reviewer; and an agent's request, relayed by the site, to submit
// one, answered Submit, Not Now or Don't Submit. Each flow tells the user how it went itself.
//
// Main thread only. The relay's work comes in as `DirectoryCards::Services`, which the launch fills
// from the relay client and tests from their own.
//
//   co_await DirectoryCards::addFromOtherDevices(program, relay);

#include "core/messaging/DeviceApps.h"
#include "core/shell/DirectorySubmit.h"
#include "core/store/Bundles.h"
#include "core/view/View.h"

#include <QByteArray>
#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace merrowby {

class RunningApp;
struct Program;

namespace DirectoryCards {

// What the flows ask of the relay client and the shared apps.
struct Services {
    // Signed in to the site now.
    std::function<bool()> isConnected;
    // The site's host, named in the Directory's questions and in failure sentences.
    std::function<QString()> host;
    // The apps the other devices list; empty when not signed in or the request failed.
    std::function<QCoro::Task<std::vector<DeviceApps::Listing>>()> elsewhereApps;
    // A listing's bundle, opened; throws the request's or the opener's failure.
    std::function<QCoro::Task<Bundles::Contents>(DeviceApps::Listing listing)> elsewhereBundle;
    // Tells the site the listing was added here; throws.
    std::function<QCoro::Task<void>(DeviceApps::Listing listing)> markElsewhereAdded;
    // Submits the app's single-JSON bundle with the note as typed; the status the site gave it.
    // Throws.
    std::function<QCoro::Task<std::optional<DirectorySubmit::Status>>(QString app, QByteArray bundle, QString note)>
        submit;
    // The requests waiting for an answer; empty when not signed in or the request failed.
    std::function<QCoro::Task<std::vector<DirectorySubmit::Request>>()> directoryRequests;
    // Answers one; throws.
    std::function<QCoro::Task<void>(DirectorySubmit::Request request, bool submit)> answerRequest;
    // Records a failure in the activity log.
    std::function<void(const std::exception& error)> logFailure;
    // Turns Sync to My Devices on for the app without asking, asking the inboxes' history.
    std::function<QCoro::Task<void>(QPointer<RunningApp> app)> turnOnSync;
    // The shared apps' pass, or one more after the pass that runs now.
    std::function<QCoro::Task<void>()> syncSharedApps;
    // Shows the menu at the pointer and returns once it has closed; none: a ui::MenuWindow at
    // QCursor::pos().
    std::function<QCoro::Task<void>(std::vector<view::MenuItem> menu)> popUp;
};

// The cards elsewhere, grouped under "On " and the device's name in the order the devices first
// appear; one waiting for its bundle is shown "(waiting…)" and can't be picked. `pick` runs
// with the listing of the item chosen.
std::vector<view::MenuItem> elsewhereMenu(const std::vector<DeviceApps::Listing>& listings,
                                          std::function<void(const DeviceApps::Listing& listing)> pick);

// The "From Other Devices" button: not signed in, or nothing new, is told; otherwise the menu,
// and the card picked is added.
QCoro::Task<void> addFromOtherDevices(Program& program, std::shared_ptr<const Services> relay);
// One card from elsewhere: its bundle fetched and installed; once installed under its own id,
// its sync turned on when the app offers it and the site told it was added here.
QCoro::Task<void> addCardFromElsewhere(Program& program, std::shared_ptr<const Services> relay,
                                       DeviceApps::Listing listing);
// The app menu's "Submit to the Directory…".
QCoro::Task<void> submitToDirectory(Program& program, std::shared_ptr<const Services> relay, QString appID);
// An agent's relayed request: true once it is settled (answered, or no longer waiting at the
// site), false while it stays open (Not Now, or the answer failed and the site still waits).
QCoro::Task<bool> answerSubmitRequest(Program& program, std::shared_ptr<const Services> relay,
                                      DirectorySubmit::Request request);

} // namespace DirectoryCards
} // namespace merrowby
