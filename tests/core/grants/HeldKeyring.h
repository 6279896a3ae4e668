#pragma once

// A keyring that gives its key only when the test lets it, as one does while its unlock prompt
// is open, asked in the background as the program's own is: the launch loads the apps without
// the key and waits for it. A keyring never opened is opened when it goes, so a worker still
// asking gets its answer.

#include "core/grants/Integrity.h"

#include <QByteArray>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace merrowby {

class HeldKeyring {
public:
    explicit HeldKeyring(QByteArray key = QByteArray(Integrity::keyBytes, 'k')) : m_key(std::move(key)) {}
    HeldKeyring(const HeldKeyring&) = delete;
    HeldKeyring& operator=(const HeldKeyring&) = delete;
    ~HeldKeyring() { open(); }

    const QByteArray& key() const { return m_key; }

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

    // The person unlocks it: the key is given, now and from then on.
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
    std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
};

} // namespace merrowby
