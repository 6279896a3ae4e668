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
      clipboard(std::make_shared<ClipboardService>()),
      relay(std::make_shared<RelayService>()),
      system(std::make_shared<SystemService>()),
      capture(std::make_shared<CaptureService>()),
      filePicker(std::make_shared<FilePickerService>()),
      feedback(std::make_shared<FeedbackService>()),
      personal(std::make_shared<PersonalDataService>()),
      intelligence(std::make_shared<IntelligenceService>()),
      windows(std::make_shared<WindowService>()),
      awake(std::make_shared<AwakeService>()),
      auth(std::make_shared<AuthService>()),
      jobs(std::make_shared<JobService>())
{}
} // namespace merrowby
