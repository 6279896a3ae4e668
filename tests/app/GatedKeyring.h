#pragma once

// A keyring that gives its integrity key only once the test opens it, as one does while its
// unlock prompt is open; asked in the background, as the program's own is. A keyring never
// opened is opened when it goes, so a worker still asking gets its answer.

#include "core/grants/Integrity.h"

#include <QByteArray>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace merrowby {

class GatedKeyring {
public:
    explicit GatedKeyring(QByteArray key = QByteArray(Integrity::keyBytes, 'k')) : m_key(std::move(key)) {}
    GatedKeyring(const GatedKeyring&) = delete;
    GatedKeyring& operator=(const GatedKeyring&) = delete;
    ~GatedKeyring() { open(); }

    const QByteArray& key() const { return m_key; }

    // The store's integrity over this keyring.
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

    // The person unlocks it: the key is given from now on.
    void open()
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
    std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
    QByteArray m_key;
};

} // namespace merrowby
