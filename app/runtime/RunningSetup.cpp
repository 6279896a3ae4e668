/*
 * Holds an app's settings beside two cached lists of what it still lacks, and signals when one of
 * them changes. The lists are computed from the document, the settings and the stored keys and
 * tokens, and are as old as the last refreshMissing. The setup checks and the sign-in prompt read
 * that cache, while recheckSignIns compares it with a fresh reading. Places an agent chose stay
 * apart from the settings until settlePendingFolders applies or drops them.
 */
#include "app/runtime/RunningSetup.h"

#include "app/runtime/Logging.h"
#include "app/runtime/RunningApp.h"
#include "core/fetch/OAuthSignIn.h"
#include "core/messaging/Inbox.h"
#include "core/network/Connections.h"
#include "core/network/OAuth.h"
#include "core/platform/AppSettings.h"
#include "core/platform/Platforms.h"
#include "core/surfaces/ShortcutModel.h"

namespace merrowby {

RunningSetup::RunningSetup(RunningApp& app, const JSONObject& seed) : m_app(app)
{
    // With a store the seed's settings are ignored, even when nothing was saved for the app.
    if (app.store())
        m_settings = AppSettings::initial(app.document(), app.store()->settings(app.id()).value_or(JSONObject()));
    else if (const JSONValue* given = seed.find(QStringLiteral("settings")); given && given->objectValue())
        m_settings = *given->objectValue();
    // Comes last because both lists depend on the settings read above.
    refreshMissing();
}

void RunningSetup::setSettings(JSONObject settings)
{
    if (settings == m_settings)
        return;
    m_settings = std::move(settings);
    Q_EMIT settingsChanged();
}

QStringList RunningSetup::setSettingsFromAgent(const JSONObject& settings)
{
    // An agent may not point an app at a folder or a file on its own: the sandbox opens what
    // they name to the app's runs, so that would hand it those files.
    const JSONObject* declared = m_app.document()["settings"].objectValue();
    JSONObject next = m_settings;
    QStringList waiting;
    for (const JSONObject::Member& member : settings) {
        const std::optional<QString> type =
            declared ? declared->value(member.key)["type"].stringValue() : std::optional<QString>();
        // A key the document doesn't declare has no type, so it doesn't count as a place and
        // applies at once.
        const bool place =
            type == QLatin1String("folder") || type == QLatin1String("storage") || type == QLatin1String("file");
        // Only a different place waits. With a folder at /a, an agent that sends /b gets the key
        // back and the setting stays /a; sending /a leaves nothing to confirm. Places from earlier
        // calls go on waiting beside the new ones.
        if (place && m_settings.value(member.key) != member.value) {
            m_pendingFolders.insert(member.key, member.value);
            waiting.append(member.key);
            continue;
        }
        next.insert(member.key, member.value);
    }
    // One assignment for the whole batch, so settingsChanged goes out at most once however many
    // keys were sent.
    setSettings(std::move(next));
    return waiting;
}

void RunningSetup::settlePendingFolders(bool confirmed)
{
    if (confirmed) {
        // Starts from the settings as they are now, not as they were when the agent asked, so
        // other changes made during the wait are kept.
        JSONObject next = m_settings;
        for (const JSONObject::Member& member : m_pendingFolders)
            next.insert(member.key, member.value);
        setSettings(std::move(next));
    }
    // Emptied for either answer, and only after the settings are applied: a slot called directly
    // by settingsChanged still finds the places pending.
    m_pendingFolders = JSONObject();
}

bool RunningSetup::needsSetup() const
{
    if (!m_app.store())
        return false;
    // Settings are checked anew here, but connections come from the cached list. Missing sign-ins
    // don't count; needsSetupOrSignIn adds them.
    return !AppSettings::missing(m_app.document(), m_settings, Platforms::current()).isEmpty()
           || !m_missingConnections.isEmpty();
}

// Goes by what the document declares, not by what is still unset, so the answer stays true after
// everything has been filled in.
bool RunningSetup::hasSetup() const
{
    const JSONValue& document = m_app.document();
    const JSONObject* settings = document["settings"].objectValue();
    if (settings && !settings->isEmpty())
        return true;
    if (!Connections::used(document, std::nullopt).isEmpty())
        return true;
    if (!Inbox::inboxes(document, Platforms::current()).empty())
        return true;
    return !Shortcuts::declared(document).empty();
}

QString RunningSetup::signInPrompt() const
{
    QStringList names;
    // Names are joined in list order: A and B give "Sign in with A and B on its widget first."
    for (const QString& provider : m_missingSignIns)
        names.append(OAuth::displayName(provider, m_app.document()));
    return QStringLiteral("Sign in with ") + names.join(QStringLiteral(" and "))
           + QStringLiteral(" on its widget first.");
}

QStringList RunningSetup::currentMissingSignIns() const
{
    if (!m_app.store())
        return {};
    // Without the keyring of sign-in tokens no token is stored.
    const Secrets none = Secrets::memory();
    const std::optional<Secrets>& tokens = m_app.services().signInTokens;
    return OAuth::missing(m_app.document(), m_settings, tokens ? *tokens : none, Platforms::current());
}

void RunningSetup::signOut(const QString& provider)
{
    // The tokens go first, so that the refresh below finds the sign-in missing and startOrStop
    // acts on the new lists.
    if (const std::optional<Secrets>& tokens = m_app.services().signInTokens)
        OAuth::removeAll(*tokens, m_app.id(), provider);
    try {
        m_app.environment().appendEvent(QStringLiteral("oauth.signed_out"), provider, JSONValue(), Origin::user());
    } catch (const std::exception& error) {
        // A failed log entry is only warned about, because the lists must still be refreshed and
        // the app started or stopped.
        qCWarning(lcRuntime) << "Couldn't log the sign-out of" << m_app.id() << error.what();
    }
    refreshMissing();
    if (m_app.services().startOrStop)
        m_app.services().startOrStop(m_app);
}

void RunningSetup::refreshMissing()
{
    QStringList connections;
    QStringList signIns;
    // Without a store both lists stay empty, so such an app never counts as lacking a key or a
    // token.
    if (m_app.store()) {
        const Secrets none = Secrets::memory();
        const std::optional<Secrets>& secrets = m_app.services().secrets;
        connections = Connections::missing(m_app.document(), m_settings, secrets ? *secrets : none);
        signIns = currentMissingSignIns();
    }
    // Each list is replaced before its signal, so a slot reads the new value. While
    // connectionsChanged goes out, the sign-ins are still the old ones.
    if (connections != m_missingConnections) {
        m_missingConnections = std::move(connections);
        Q_EMIT connectionsChanged();
    }
    if (signIns != m_missingSignIns) {
        m_missingSignIns = std::move(signIns);
        Q_EMIT signInsChanged();
    }
}

void RunningSetup::recheckSignIns()
{
    if (!m_app.store() || OAuth::names(m_app.document()).isEmpty())
        return;
    // Must be compared before the refresh, which overwrites the old list. When nothing changed, a
    // failed run ends here and startOrStop isn't called.
    if (currentMissingSignIns() == m_missingSignIns)
        return;
    refreshMissing();
    if (m_app.services().startOrStop)
        m_app.services().startOrStop(m_app);
}

} // namespace merrowby
