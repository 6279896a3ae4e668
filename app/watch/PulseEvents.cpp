#include "app/watch/PulseEvents.h"

#include "app/watch/Logging.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QTimer>
#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace merrowby {

struct PulseEvents::State {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    std::mutex mutex; // guards the listeners, which the pulse thread reads
    std::vector<std::pair<std::uint32_t, std::function<void()>>> listeners;
    std::uint32_t facilities = 0;
    // Readings asked for while the connection was still being made; with the loop locked.
    std::vector<std::function<void()>> whenReady;
};

namespace {

pa_subscription_mask_t maskOf(std::uint32_t facilities)
{
    unsigned mask = 0;
    if (facilities & PulseEvents::Devices)
        mask |= PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER
                | PA_SUBSCRIPTION_MASK_CARD;
    if (facilities & PulseEvents::Recordings)
        mask |= PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT;
    return pa_subscription_mask_t(mask);
}

std::uint32_t facilityOf(pa_subscription_event_type_t type)
{
    switch (type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) {
    case PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT:
        return PulseEvents::Recordings;
    case PA_SUBSCRIPTION_EVENT_SINK:
    case PA_SUBSCRIPTION_EVENT_SOURCE:
    case PA_SUBSCRIPTION_EVENT_SERVER:
    case PA_SUBSCRIPTION_EVENT_CARD:
        return PulseEvents::Devices;
    default:
        return 0;
    }
}

void notify(PulseEvents::State* state, std::uint32_t facilities)
{
    std::vector<std::function<void()>> called;
    {
        std::lock_guard lock(state->mutex);
        for (const auto& [wanted, changed] : state->listeners)
            if (wanted & facilities)
                called.push_back(changed);
    }
    for (const auto& changed : called)
        changed();
}

// With the loop locked: asks the server for the events listened to.
void subscribe(PulseEvents::State* state)
{
    if (!state->context || pa_context_get_state(state->context) != PA_CONTEXT_READY)
        return;
    std::uint32_t facilities = 0;
    {
        std::lock_guard lock(state->mutex);
        facilities = state->facilities;
    }
    if (pa_operation* op = pa_context_subscribe(state->context, maskOf(facilities), nullptr, nullptr))
        pa_operation_unref(op);
}

void onEvent(pa_context*, pa_subscription_event_type_t type, uint32_t, void* data)
{
    if (const std::uint32_t facility = facilityOf(type))
        notify(static_cast<PulseEvents::State*>(data), facility);
}

void onState(pa_context* context, void* data)
{
    auto* state = static_cast<PulseEvents::State*>(data);
    if (pa_context_get_state(context) == PA_CONTEXT_READY) {
        for (const std::function<void()>& ask : std::exchange(state->whenReady, {}))
            ask();
        subscribe(state);
        // What was heard before may have changed while the server was away.
        notify(state, PulseEvents::Devices | PulseEvents::Recordings);
    }
    pa_threaded_mainloop_signal(state->loop, 0);
}

// The answer of one reading, given once: by the server, or as none when it takes too long.
template <typename T>
struct Reading {
    std::mutex mutex;
    std::optional<QPromise<std::optional<T>>> promise;

    QFuture<std::optional<T>> start()
    {
        promise.emplace();
        promise->start();
        return promise->future();
    }
    void finish(std::optional<T> answer)
    {
        std::lock_guard lock(mutex);
        if (!promise)
            return;
        promise->addResult(answer);
        promise->finish();
        promise.reset();
    }
};

// One reading of the recording streams: the monitors first, then the streams.
struct MicReading : Reading<bool> {
    std::set<uint32_t> monitors;
    bool inUse = false;
};

struct MicCall {
    std::shared_ptr<MicReading> reading;
};

void onSourceOutput(pa_context*, const pa_source_output_info* info, int eol, void* data)
{
    auto* call = static_cast<MicCall*>(data);
    if (eol < 0) {
        call->reading->finish(std::nullopt);
        delete call;
        return;
    }
    if (eol > 0) {
        call->reading->finish(call->reading->inUse);
        delete call;
        return;
    }
    if (info && !info->corked && !call->reading->monitors.count(info->source))
        call->reading->inUse = true;
}

void onSource(pa_context* context, const pa_source_info* info, int eol, void* data)
{
    auto* call = static_cast<MicCall*>(data);
    if (eol < 0) {
        call->reading->finish(std::nullopt);
        delete call;
        return;
    }
    if (eol > 0) {
        pa_operation* op = pa_context_get_source_output_info_list(context, onSourceOutput, call);
        if (op)
            pa_operation_unref(op);
        else {
            call->reading->finish(std::nullopt);
            delete call;
        }
        return;
    }
    if (info && info->monitor_of_sink != PA_INVALID_INDEX)
        call->reading->monitors.insert(info->index);
}

// One reading of the server's default input.
using DefaultInputReading = Reading<QString>;

void onServerInfo(pa_context*, const pa_server_info* info, void* data)
{
    auto* reading = static_cast<std::shared_ptr<DefaultInputReading>*>(data);
    const char* name = info ? info->default_source_name : nullptr;
    (*reading)->finish(name && *name ? std::optional<QString>(QString::fromUtf8(name)) : std::nullopt);
    delete reading;
}

} // namespace

PulseEvents& PulseEvents::shared()
{
    static PulseEvents* const events = new PulseEvents();
    return *events;
}

PulseEvents::PulseEvents() : m_state(std::make_shared<State>())
{
    State* state = m_state.get();
    state->loop = pa_threaded_mainloop_new();
    if (!state->loop)
        return;
    state->context = pa_context_new(pa_threaded_mainloop_get_api(state->loop), "Merrowby");
    if (!state->context)
        return;
    pa_context_set_state_callback(state->context, onState, state);
    pa_context_set_subscribe_callback(state->context, onEvent, state);
    // NOFAIL: wait for a server that isn't running yet and reconnect after it restarts.
    if (pa_context_connect(state->context, nullptr, pa_context_flags_t(PA_CONTEXT_NOAUTOSPAWN | PA_CONTEXT_NOFAIL),
                           nullptr)
        < 0) {
        qCInfo(lcWatch, "Merrowby watch: no sound server to listen to");
        return;
    }
    pa_threaded_mainloop_start(state->loop);
}

void PulseEvents::listen(std::uint32_t facilities, std::function<void()> changed)
{
    State* state = m_state.get();
    {
        std::lock_guard lock(state->mutex);
        state->listeners.emplace_back(facilities, std::move(changed));
        state->facilities |= facilities;
    }
    if (!state->loop)
        return;
    pa_threaded_mainloop_lock(state->loop);
    subscribe(state);
    pa_threaded_mainloop_unlock(state->loop);
}

QCoro::Task<std::optional<bool>> PulseEvents::microphoneInUse()
{
    State* state = m_state.get();
    auto reading = std::make_shared<MicReading>();
    QFuture<std::optional<bool>> future = reading->start();
    bool asked = false;
    if (state->loop) {
        pa_threaded_mainloop_lock(state->loop);
        if (state->context && pa_context_get_state(state->context) == PA_CONTEXT_READY) {
            auto* call = new MicCall{reading};
            if (pa_operation* op = pa_context_get_source_info_list(state->context, onSource, call)) {
                pa_operation_unref(op);
                asked = true;
            } else {
                delete call;
            }
        }
        pa_threaded_mainloop_unlock(state->loop);
    }
    if (!asked)
        co_return std::nullopt;
    // A server that doesn't answer in time counts as one that can't be asked.
    QTimer::singleShot(int(readTimeout * 1000), [reading] { reading->finish(std::nullopt); });
    co_return co_await future;
}

QCoro::Task<std::optional<QString>> PulseEvents::defaultInput()
{
    State* state = m_state.get();
    auto reading = std::make_shared<DefaultInputReading>();
    QFuture<std::optional<QString>> future = reading->start();
    bool asked = false;
    if (state->loop) {
        pa_threaded_mainloop_lock(state->loop);
        const auto ask = [context = state->context, reading] {
            auto* call = new std::shared_ptr<DefaultInputReading>(reading);
            if (pa_operation* op = pa_context_get_server_info(context, onServerInfo, call))
                pa_operation_unref(op);
            else {
                delete call;
                reading->finish(std::nullopt);
            }
        };
        const pa_context_state_t now = state->context ? pa_context_get_state(state->context) : PA_CONTEXT_FAILED;
        if (now == PA_CONTEXT_READY) {
            ask();
            asked = true;
        } else if (PA_CONTEXT_IS_GOOD(now)) {
            // The first reading of a process may come while the connection is still being made.
            state->whenReady.push_back(ask);
            asked = true;
        }
        pa_threaded_mainloop_unlock(state->loop);
    }
    if (!asked)
        co_return std::nullopt;
    QTimer::singleShot(int(readTimeout * 1000), [reading] { reading->finish(std::nullopt); });
    co_return co_await future;
}

} // namespace merrowby
