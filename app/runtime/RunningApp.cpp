#include "app/runtime/RunningApp.h"

#include "core/actions/Jobs.h"
#include "core/store/AppFiles.h"
#include "core/validate/Validator.h"

namespace merrowby {

std::optional<QString> thisDeviceID(const RuntimeServices& services)
{
    return services.stateSync.deviceID ? services.stateSync.deviceID() : services.deviceID;
}

std::unique_ptr<RunningApp> RunningApp::load(const QString& id, const StoreFiles& store, RuntimeServices services)
{
    const std::optional<QByteArray> data = store.document(id);
    if (!data)
        return nullptr;
    std::optional<JSONValue> document = JSONValue::parse(*data);
    if (!document)
        return nullptr;
    ValidationResult checked = Validator::check(*data, store.validationFiles(id, *document));
    auto [held, validation] = AppFiles::asFolder(id, std::move(*document), std::move(checked));
    auto app =
        std::make_unique<RunningApp>(std::move(held), std::move(validation), JSONObject(), store, std::move(services));
    return app;
}

RunningApp::RunningApp(JSONValue document, ValidationResult validation, const JSONObject& seed,
                       std::optional<StoreFiles> store, RuntimeServices services)
    : m_id(document["app"].stringValue().value_or(QStringLiteral("unknown"))),
      m_document(std::move(document)),
      m_validation(std::move(validation)),
      m_store(std::move(store)),
      m_services(std::move(services)),
      m_state(*this, seed),
      m_setup(*this, seed),
      m_sources(*this, seed),
      m_approval(*this),
      m_actions(*this),
      m_timers(*this),
      m_look(*this),
      m_environment(*this),
      m_sync(*this)
{
    // The loop and the clock are made once every part has loaded: they may read any of them.
    if (m_services.makeSources)
        m_sources.m_loop = m_services.makeSources(*this);
    if (m_services.makeTimers)
        m_timers.m_clock = m_services.makeTimers(*this);
}

RunningApp::~RunningApp()
{
    // The loop, timers and runs refer to this object: end them before the parts they read go.
    m_actions.m_runsCancel.cancel();
    m_actions.m_questionsClose.cancel();
    if (m_sources.m_loop)
        m_sources.m_loop->stop();
    if (m_timers.m_clock)
        m_timers.m_clock->stop();
    m_state.flush();
    m_sources.flushMemory();
    // Nothing of this app's state or memory is left in the writer's queue once it has gone.
    if (m_store)
        StoreFiles::flushWrites();
    m_sources.m_loop.reset();
    m_timers.m_clock.reset();
}

void RunningApp::start()
{
    if (m_started)
        return;
    m_started = true;
    if (m_sources.m_loop)
        m_sources.m_loop->start();
    if (m_timers.m_clock)
        m_timers.m_clock->start();
}

void RunningApp::stop()
{
    // Nobody answers a stopped app's question; a later start asks afresh.
    m_actions.m_questionsClose.cancel();
    m_actions.m_questionsClose = CancelToken();
    if (!m_started)
        return;
    m_started = false;
    m_state.flush();
    if (m_sources.m_loop)
        m_sources.m_loop->stop();
    if (m_timers.m_clock)
        m_timers.m_clock->stop();
    m_sources.flushMemory();
    Jobs::shared().reset(m_id);
}

} // namespace merrowby
