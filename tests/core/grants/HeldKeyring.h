#pragma once

// A keyring that gives its key only when the test lets it, as one does while its unlock prompt
// is open, asked in the background as the program's own is: the launch loads the apps without
// the key and waits for it.

#include "core/grants/Integrity.h"

#include <QByteArray>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace merrowby {

class HeldKeyring {
public:
    explicit HeldKeyring(QByteArray key) : m_key(std::move(key)), m_gate(std::make_shared<Gate>()) {}

    // An integrity over this keyring; it saves no new key.
    Integrity integrity() const
    {
        return Integrity(
            [gate = m_gate, key = m_key] {
                std::unique_lock hold(gate->lock);
                gate->opened.wait(hold, [&] { return gate->open; });
                return Integrity::Lookup::found(key);
            },
            [](const QByteArray&) { return false; }, {}, Integrity::Asking::inBackground);
    }

    // The keyring answers, now and from then on.
    void open() const
    {
        {
            std::lock_guard hold(m_gate->lock);
            m_gate->open = true;
        }
        m_gate->opened.notify_all();
    }

private:
    struct Gate {
        std::mutex lock;
        std::condition_variable opened;
        bool open = false;
    };
    QByteArray m_key;
    std::shared_ptr<Gate> m_gate;
};

} // namespace merrowby
