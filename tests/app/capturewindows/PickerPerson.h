#pragma once

#include "app/capturewindows/AreaPicker.h"

#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace merrowby {

// xdotool as the person at the area picker. The steps start once the overlay is on screen and
// active, not after a fixed wait, so a slow start on a busy machine loses no press; and the test waits for
// them to end, so no key or click of one test lands in the next one's overlay.
class PickerPerson {
public:
    PickerPerson() = default;
    PickerPerson(const PickerPerson&) = delete;
    PickerPerson& operator=(const PickerPerson&) = delete;

    // `after`, where given, runs once the steps have ended, with the overlay still up unless the
    // steps ended it.
    void operator()(const QString& steps, std::function<void()> after = {})
    {
        auto run = std::make_unique<QProcess>();
        if (after)
            QObject::connect(run.get(), &QProcess::finished, run.get(), std::move(after));
        auto poll = std::make_unique<QTimer>();
        poll->setInterval(20);
        QObject::connect(poll.get(), &QTimer::timeout, poll.get(), [timer = poll.get(), process = run.get(), steps] {
            // The overlay takes the pointer once it is on screen and the keyboard once it is the
            // active window.
            const AreaPicker* picker = AreaPicker::showing();
            if (!picker || !picker->isExposed() || !picker->isActive())
                return;
            timer->stop();
            process->start(QStringLiteral("xdotool"), QProcess::splitCommand(steps));
        });
        poll->start();
        m_polls.push_back(std::move(poll));
        m_runs.push_back(std::move(run));
    }

    ~PickerPerson()
    {
        m_polls.clear();
        for (const std::unique_ptr<QProcess>& run : m_runs)
            if (run->state() != QProcess::NotRunning)
                run->waitForFinished(20000);
    }

private:
    std::vector<std::unique_ptr<QTimer>> m_polls;
    std::vector<std::unique_ptr<QProcess>> m_runs;
};

} // namespace merrowby
