#include "app/runtime/AppSandbox.h"

#include "app/runtime/Logging.h"
#include "app/runtime/RunningApp.h"
#include "core/async/BootClock.h"
#include "core/shell/ThemeStore.h"

#include <QDir>
#include <QSettings>

namespace merrowby {

namespace {

std::optional<SandboxBackend> preference(const QString& settingsPath)
{
    const QVariant value = QSettings(settingsPath, QSettings::IniFormat).value(QStringLiteral("sandbox"));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return SandboxBackends::fromRawValue(value.toString());
}

} // namespace

SandboxChooser& SandboxChooser::shared()
{
    static SandboxChooser chooser(userSettingsPath());
    return chooser;
}

SandboxChooser::SandboxChooser(QString settingsPath) : m_settingsPath(std::move(settingsPath)) {}

std::shared_ptr<SandboxChoice> SandboxChooser::choice() const
{
    return m_choice;
}

std::shared_ptr<SandboxChoice> SandboxChooser::choose(const QString& storeRoot, const EventLog& log, SandboxAlert alert)
{
    if (m_choice)
        return m_choice;
    const std::optional<SandboxHelpers> helpers = AppSandbox::findSandboxHelpers();
    // Read once: a changed preference takes effect at the next launch.
    const std::optional<SandboxBackend> prefer = preference(m_settingsPath);
    const QString settingsPath = m_settingsPath;
    m_choice = std::make_shared<SandboxChoice>(
        [storeRoot, helpers, prefer, log, settingsPath, alert]() -> QCoro::Task<SandboxBackend> {
            // Yields first, so the choice is in place before any notice can open: a call made
            // while the notice is up finds it instead of making another.
            co_await BootClock::sleep(0, CancelToken());
            const QString home = QDir::homePath();
            const SandboxBackend backend = co_await Sandbox::selfTest(storeRoot, prefer, home);
            log.append(QStringLiteral("sandbox.backend"), std::nullopt, SandboxBackends::rawValue(backend),
                       JSONValue{{QStringLiteral("helpers"), helpers.has_value()}}, QStringLiteral("launch"));
            // Runs waiting for the answer get it once the person has read the notice.
            AppSandbox::showSandboxNotice(backend, settingsPath, alert);
            co_return backend;
        });
    return m_choice;
}

namespace AppSandbox {

std::optional<SandboxHelpers> findSandboxHelpers()
{
    return std::nullopt;
}

std::optional<AlertText> notice(SandboxBackend backend)
{
    switch (backend) {
    case SandboxBackend::Bubblewrap:
        return std::nullopt;
    case SandboxBackend::Helper:
        return AlertText{QStringLiteral("Merrowby uses its backup sandbox on this computer"),
                         QStringLiteral("Apps' scripts and commands still run sandboxed, but they work on copies of "
                                        "the folders you picked, and apps that use your SSH keys or GitHub sign-in "
                                        "need Trusted (in the app's ⋯ menu)."),
                         false};
    case SandboxBackend::Seatbelt:
    case SandboxBackend::Unavailable:
        break;
    }
    return AlertText{QStringLiteral("Merrowby couldn't start its sandbox"),
                     QStringLiteral("Until it can, apps' scripts and commands don't run, unless you turn on Trusted "
                                    "for an app in its ⋯ menu. Trusted apps run with full access to your computer."),
                     true};
}

void showSandboxNotice(SandboxBackend backend, const QString& settingsPath, const SandboxAlert& alert)
{
    const std::optional<AlertText> text = notice(backend);
    if (!text)
        return;
    const QString key = QStringLiteral("sandboxNotice-") + SandboxBackends::rawValue(backend);
    {
        QSettings settings(settingsPath, QSettings::IniFormat);
        if (settings.value(key).toBool())
            return;
        // Marked first: a notice that fails to show is not shown again either.
        settings.setValue(key, true);
    }
    if (alert)
        alert(text->title, text->text);
    else
        qCWarning(lcRuntime).noquote() << text->title + QStringLiteral(": ") + text->text;
}

AlertText fullAccessQuestion(const RunningApp& app)
{
    const QString name = app.document()["name"].stringValue().value_or(app.id());
    return AlertText{QStringLiteral("Run ") + name + QStringLiteral(" with full access to your computer?"),
                     QStringLiteral("Its scripts and commands will run outside the sandbox: they can read your keys "
                                    "and passwords, change any of your files and reach any website. Turn this on "
                                    "only for your own tools, or apps from developers you trust. It turns off again "
                                    "when the app changes what it does."),
                     true};
}

QCoro::Task<bool> confirmFullAccess(RunningApp& app)
{
    const std::function<QCoro::Task<bool>(QString, QString, QString)> ask = app.services().ask;
    if (!ask)
        co_return false;
    const AlertText question = fullAccessQuestion(app);
    co_return co_await ask(question.title, question.text, fullAccessButton());
}

void showSandboxMessage(const RunningApp& app, const QString& title, const QString& text)
{
    if (app.services().alert)
        app.services().alert(title, text);
    else
        qCWarning(lcRuntime).noquote() << title + QStringLiteral(": ") + text;
}

} // namespace AppSandbox
} // namespace merrowby
