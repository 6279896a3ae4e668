#pragma once

// The program's one observer of the clipboard. It notices every change (polling the change
// count twice a second while some clipboard source watches), remembers which application was
// in front when the change happened, tells the watching sources, and reads the clipboard into
// a ClipboardSnapshot for them and for the clipboard.read step, holding back private copies.
// It also writes the clipboard for the clipboard.write step and marks those writes as its own.
// Lives on the main thread.

#include "app/clipboard/Pasteboard.h"
#include "core/base/Observers.h"
#include "core/services/ClipboardService.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace merrowby {

// The application in front: its identifier (desktop id or window class) and its name.
struct FrontApp {
    std::optional<QString> id;
    std::optional<QString> name;
};

class ClipboardWatch : public QObject {
public:
    static constexpr int pollMilliseconds = 500;

    // `front` names the application in front now; empty where the desktop can't tell (a copy
    // then has an origin without a name). `secrets` gives the secret values the program has
    // read so far (the default: those of the process).
    ClipboardWatch(std::shared_ptr<Pasteboard> pasteboard, std::function<FrontApp()> front = {},
                   std::function<QStringList()> secrets = {});

    // The program's own identifier and name, recorded as the origin of its own writes.
    static QString ownID();
    static QString ownName();

    // Keeps the callback while the subscription lives and starts the watch; the callback runs
    // after each change. The last subscription to end stops the watch.
    Subscription subscribe(std::function<void()> callback);
    bool running() const { return m_timer.isActive(); }

    // Reads the asked kinds ("text", "image", "files"). A source reads after a change it was told
    // of (`forSource`), ignoring copies from the listed applications; the step reads at once.
    ClipboardSnapshot read(const QStringList& kinds, bool forSource, const QStringList& ignoring);
    // Puts the item on the clipboard. Throws CapabilityFailure for a picture that can't be read.
    void write(const ClipboardItem& item);
    // Records that the change with this count came from the program itself.
    void noteOwnWrite(qint64 change);

    // One poll; the timer runs it.
    void tick();

    // The action host's clipboard: writes, and reads for the step.
    std::shared_ptr<ClipboardService> stepService();
    // The reader of one clipboard source, ignoring copies from the listed applications.
    std::shared_ptr<ClipboardService> sourceReader(QStringList ignoring);

private:
    struct Origin {
        qint64 change = 0;
        std::optional<QString> id;
        std::optional<QString> name;
    };
    struct LastRead {
        qint64 change = 0;
        QStringList kinds;
        ClipboardSnapshot snapshot;
    };

    void start();
    ClipboardSnapshot build(const QStringList& kinds, qint64 change, const QStringList& types,
                            const std::optional<Origin>& origin, const std::optional<QString>& privacyID);
    std::optional<QByteArray> image(const QStringList& types);
    FrontApp frontNow() const;

    std::shared_ptr<Pasteboard> m_pasteboard;
    std::function<FrontApp()> m_front;
    std::function<QStringList()> m_secrets;
    Observers<> m_subscribers{[this] {
        if (m_subscribers.empty())
            m_timer.stop();
    }};
    std::optional<LastRead> m_lastRead;
    QTimer m_timer;
    qint64 m_last = 0;
    std::optional<Origin> m_origin;
};

} // namespace merrowby
