#pragma once

// The sound server's change events, over one connection of the process to PulseAudio (or
// PipeWire's PulseAudio service). The connection runs on its own thread and waits for a server
// that isn't there yet, and comes back after a restart: a desktop without sound just hears
// nothing. Listeners are called on that thread.

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace merrowby {

class PulseEvents {
public:
    enum Facility : std::uint32_t {
        Devices = 1u << 0,    // outputs, inputs, the server's defaults
        Recordings = 1u << 1, // streams that take input
    };
    static constexpr double readTimeout = 2; // seconds a reading waits for the server

    // The process's connection, made on first use.
    static PulseEvents& shared();

    // Calls `changed` for every event of the facilities, and once when the server (re)connects.
    void listen(std::uint32_t facilities, std::function<void()> changed);
    // Whether some stream takes input from a microphone now (monitors of outputs don't count,
    // nor paused streams); none when the server can't be asked.
    QCoro::Task<std::optional<bool>> microphoneInUse();
    // The name of the server's default input now (a headset plugged in a moment ago, once the
    // server took it up); none when the server can't be asked or has none.
    QCoro::Task<std::optional<QString>> defaultInput();

    struct State;

private:
    PulseEvents();
    std::shared_ptr<State> m_state;
};

} // namespace merrowby
