#pragma once

// The program's side of the script sandbox: the one choice of the backend per process (the
// self-test, its record in the activity log, the notice when no sandbox works) and the alerts of
// an app's full-access (Trusted) switch. The core decides and runs; this says when and tells the
// person.

#include "core/grants/EventLog.h"
#include "core/process/Sandbox.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace merrowby {

class RunningApp;

// A plain modal alert (title, informative text) that returns once the person closed it. The
// program's windows give it; none: the text is logged only.
using SandboxAlert = std::function<void(QString title, QString text)>;

// Used on the main thread only.
class SandboxChooser {
public:
    // The process's chooser, keeping its choices in the user settings file.
    static SandboxChooser& shared();
    // A chooser that reads the preference and keeps its notice marks in `settingsPath`.
    explicit SandboxChooser(QString settingsPath);

    // The choice; none until choose made it.
    std::shared_ptr<SandboxChoice> choice() const;
    // Makes the one choice and gives it; once made, every later call gives it at once. Reads the
    // preference "sandbox" (a backend's raw value; any other text is no preference) and starts
    // the self-test with `storeRoot` as the folder a confined run must not read. Its answer is
    // recorded as "sandbox.backend" in `log`; an answer other than bubblewrap shows its notice
    // (once per backend and user) before the answer is given out.
    std::shared_ptr<SandboxChoice> choose(const QString& storeRoot, const EventLog& log, SandboxAlert alert);

private:
    QString m_settingsPath;
    std::shared_ptr<SandboxChoice> m_choice;
};

namespace AppSandbox {

struct AlertText {
    QString title;
    QString text;
    bool critical = false;
};

// The launcher programs of the backup sandbox. Linux has none: the choice is bubblewrap or no
// sandbox at all.
std::optional<SandboxHelpers> findSandboxHelpers();

// The notice of a backend; none for bubblewrap, the sandbox this program expects to have.
std::optional<AlertText> notice(SandboxBackend backend);
// Shows the notice of `backend` unless the user settings in `settingsPath` mark it as shown; the
// mark is stored before the alert opens.
void showSandboxNotice(SandboxBackend backend, const QString& settingsPath, const SandboxAlert& alert);

// The full-access question about an app: named by its document's "name" text, else its id.
AlertText fullAccessQuestion(const RunningApp& app);
inline const QString& fullAccessButton()
{
    static const QString text = QStringLiteral("Run with Full Access");
    return text;
}
// Asks the full-access question through the app's services; true only when the person chose
// "Run with Full Access". Without a way to ask, the answer is no.
QCoro::Task<bool> confirmFullAccess(RunningApp& app);
// A plain alert through the app's services.
void showSandboxMessage(const RunningApp& app, const QString& title, const QString& text);

} // namespace AppSandbox
} // namespace merrowby
