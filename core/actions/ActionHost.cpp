/*
 * Builds the host that a run of actions works through. The constructor takes over the document,
 * grants, scope, state and notifications given to it, and fills the other services, apart from
 * notch, with shared base instances. A platform then replaces the pointers it has services for,
 * which changes that host alone.
 */
#include "core/actions/ActionHost.h"

#include "core/services/AuthService.h"
#include "core/services/AwakeService.h"
#include "core/services/CaptureService.h"
#include "core/services/ClipboardService.h"
#include "core/services/FeedbackService.h"
#include "core/services/FilePickerService.h"
#include "core/services/IntelligenceService.h"
#include "core/services/JobService.h"
#include "core/services/NotificationService.h"
#include "core/services/PersonalDataService.h"
#include "core/services/StateService.h"
#include "core/services/SystemService.h"
#include "core/services/WindowService.h"

#include <utility>

namespace merrowby {

namespace {

// The base services keep no state, so every host shares one of each instead of making its own
// for every run.
template <typename Service>
std::shared_ptr<Service> base()
{
    // One static per Service type, made on first use. A base service that gained mutable state
    // would share it between all hosts.
    static const std::shared_ptr<Service> shared = std::make_shared<Service>();
    return shared;
}

} // namespace

// Inside the parentheses each name means the parameter, not the member. Notch isn't set here and
// stays null, so its users must check it.
ActionHost::ActionHost(JSONValue document, GrantSubject grants, Scope scope, std::shared_ptr<StateService> state,
                       std::shared_ptr<NotificationService> notifications, std::shared_ptr<HTTPSession> session,
                       std::optional<QString> scripts)
    : document(std::move(document)),
      grants(std::move(grants)),
      scope(std::move(scope)),
      session(std::move(session)),
      scripts(std::move(scripts)),
      state(std::move(state)),
      notifications(std::move(notifications)),
      clipboard(base<ClipboardService>()),
      relay(base<RelayService>()),
      system(base<SystemService>()),
      capture(base<CaptureService>()),
      filePicker(base<FilePickerService>()),
      feedback(base<FeedbackService>()),
      personal(base<PersonalDataService>()),
      intelligence(base<IntelligenceService>()),
      windows(base<WindowService>()),
      awake(base<AwakeService>()),
      auth(base<AuthService>()),
      jobs(base<JobService>())
{}
} // namespace merrowby
