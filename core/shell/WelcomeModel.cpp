/*
 * Offers starter cards and installs the ones that are picked. A load gathers the built-in copies
 * and those on GitHub, one version is chosen per id and parsed, and the list shown is worked out
 * on request from these documents, the store and the picks. Loading and adding are coroutines that
 * can outlast the model, so they hold a weak handle to its life and test it after each wait before
 * touching the model. Loads are numbered, so a late answer can be told from the current one.
 */
#include "core/shell/WelcomeModel.h"

#include "core/async/BootClock.h"
#include "core/grants/EventLog.h"
#include "core/store/StoreFiles.h"

#include <QDir>
#include <QFile>

#include <utility>

namespace merrowby {

// The picks begin with the starters marked as picked by default.
WelcomeModel::WelcomeModel(const StoreFiles& store, Services services) : m_store(store), m_services(std::move(services))
{
    for (const Starters::Starter& starter : Starters::all())
        if (starter.picked)
            m_picked.insert(starter.id);
}

WelcomeModel::~WelcomeModel() = default;

QDateTime WelcomeModel::now() const
{
    return m_services.now ? m_services.now() : QDateTime::currentDateTimeUtc();
}

void WelcomeModel::setPicked(const QSet<QString>& picked)
{
    if (picked == m_picked)
        return;
    m_picked = picked;
    changed();
}

// remove tells whether the id was there, so one call both tests and unpicks. The change is made on
// a copy, as setPicked notifies only when the new set differs from the member.
void WelcomeModel::toggle(const QString& id)
{
    QSet<QString> picked = m_picked;
    if (!picked.remove(id))
        picked.insert(id);
    setPicked(picked);
}

void WelcomeModel::setAgent(AgentSetup::Agent agent)
{
    if (agent == m_agent)
        return;
    m_agent = agent;
    changed();
}

QString WelcomeModel::displayName(const JSONValue& document, const QString& id)
{
    return document["name"].stringValue().value_or(id);
}

QString WelcomeModel::sourceLabel(bool fromGitHub, const std::optional<QString>& sha)
{
    if (fromGitHub && sha)
        return QStringLiteral("Merrowby cards on GitHub (") + Starters::owner + u'/' + Starters::repo
               + QStringLiteral(" at ") + shortSha(*sha) + u')';
    return QStringLiteral("the starter cards built into Merrowby");
}

// The message comes first, then the reason; an answer with neither gets the fixed text, so a
// failure is never shown without words.
QString WelcomeModel::failureReason(const JSONValue& answer)
{
    if (const std::optional<QString> message = answer["message"].stringValue())
        return *message;
    if (const std::optional<QString> reason = answer["reason"].stringValue())
        return *reason;
    return QStringLiteral("it couldn't be installed");
}

// A file that can't be opened is left out of the map, so that id simply has no built-in copy.
QMap<QString, QByteArray> WelcomeModel::readBuiltIn() const
{
    QMap<QString, QByteArray> bytes;
    if (m_services.builtInFolder.isEmpty())
        return bytes;
    const QDir folder(m_services.builtInFolder);
    for (const Starters::Starter& starter : Starters::all()) {
        QFile file(folder.filePath(starter.id + QStringLiteral(".json")));
        if (file.open(QIODevice::ReadOnly))
            bytes.insert(starter.id, file.readAll());
    }
    return bytes;
}

void WelcomeModel::apply(const QMap<QString, QByteArray>& github, const QMap<QString, QByteArray>& builtIn,
                         Origin origin)
{
    // A chosen id whose bytes don't parse stays in m_chosen but gets no document, and items
    // requires both. Observers hear of the change only after the choice, the documents and the
    // origin all belong together.
    m_chosen = Starters::choose(github, builtIn);
    // Bytes that aren't JSON are simply not offered.
    m_documents.clear();
    for (auto it = m_chosen.cbegin(); it != m_chosen.cend(); ++it)
        if (std::optional<JSONValue> document = JSONValue::parse(it.value().data))
            m_documents.insert(it.key(), std::move(*document));
    m_origin = std::move(origin);
    changed();
}

// Refused during an add, which looks up m_chosen again after each install and would otherwise find
// the cards swapped midway.
void WelcomeModel::load()
{
    if (m_adding)
        return;
    // With all cards from GitHub there is nothing left to fetch. The empty test is needed because
    // all_of is true for an empty map.
    if (m_origin.kind == Origin::Kind::GitHub && !m_chosen.isEmpty()
        && std::all_of(m_chosen.cbegin(), m_chosen.cend(), [](const Starters::Chosen& one) { return one.fromGitHub; }))
        return;
    // Raising the number makes the answer of a load still under way out of date.
    const int number = ++m_loadNumber;
    if (m_origin != Origin::loading()) {
        m_origin = Origin::loading();
        changed();
    }
    QCoro::Task<void> task = runLoad(m_life, this, number);
    Q_UNUSED(task); // runs on its own; its result is matched to the load by its number
}

QCoro::Task<void> WelcomeModel::runLoad(std::weak_ptr<Life> life, WelcomeModel* self, int number)
{
    // Up to the first co_await this runs inside load's own call, so the model is still there.
    const QMap<QString, QByteArray> builtIn = self->readBuiltIn();
    if (self->m_services.sandboxed || !self->m_services.starterFiles) {
        if (self->current(number)) {
            if (self->m_services.sandboxed)
                self->apply({}, builtIn,
                            Origin::bundled(QStringLiteral("A sandbox run doesn't read GitHub"),
                                            QStringLiteral("MERROWBY_SANDBOX is set.")));
            else
                self->apply({}, builtIn, Origin::bundled(QStringLiteral("GitHub couldn't be reached"), QString()));
        }
        co_return;
    }
    QStringList ids;
    for (const Starters::Starter& starter : Starters::all())
        ids.append(starter.id);
    // The function is copied into the coroutine, so it outlives the model's services if the model
    // goes during the wait.
    const std::function<QCoro::Task<Result<StarterFiles>>(QStringList)> read = self->m_services.starterFiles;
    // On return the model may be gone, so its life is tested before anything is read through self.
    const Result<StarterFiles> answer = co_await read(std::move(ids));
    // A newer load, an add begun meanwhile, or a model gone: this answer is dropped.
    if (life.expired() || !self->current(number))
        co_return;
    if (!answer) {
        self->apply({}, builtIn, Origin::bundled(QStringLiteral("GitHub couldn't be reached"), answer.error()));
        co_return;
    }
    const StarterFiles& fetched = *answer;
    // This choice only serves to word the origin; apply makes it again from the same files.
    const QMap<QString, Starters::Chosen> chosen = Starters::choose(fetched.files, builtIn);
    const bool anyFromGitHub =
        std::any_of(chosen.cbegin(), chosen.cend(), [](const Starters::Chosen& one) { return one.fromGitHub; });
    // One usable card from GitHub is enough for the GitHub origin, even if the rest are built in.
    // A later load then asks again, since it stops early only when all of them came from there.
    Origin origin;
    if (!fetched.sha)
        origin = Origin::bundled(QStringLiteral("GitHub couldn't be reached"), QString());
    else if (anyFromGitHub)
        origin = Origin::github(*fetched.sha);
    else
        origin = Origin::bundled(QStringLiteral("GitHub's copies weren't usable here"),
                                 QStringLiteral("At ") + Starters::owner + u'/' + Starters::repo + u' '
                                     + shortSha(*fetched.sha)
                                     + QStringLiteral(" each was missing, invalid for this build, or asked for more "
                                                      "than the copy built in."));
    self->apply(fetched.files, builtIn, std::move(origin));
}

// Worked out anew on each call, so a card that has been installed by other means drops out. The
// order is that of Starters::all(). While loading the list is empty, even if an earlier choice is
// still held.
std::vector<WelcomeModel::Item> WelcomeModel::items() const
{
    std::vector<Item> offered;
    if (m_origin.kind == Origin::Kind::Loading)
        return offered;
    const QStringList installedList = m_store.installedIDs();
    const QSet<QString> installed(installedList.cbegin(), installedList.cend());
    for (const Starters::Starter& starter : Starters::all()) {
        if (Starters::isInstalled(starter.id, installed))
            continue;
        const auto document = m_documents.constFind(starter.id);
        const auto chosen = m_chosen.constFind(starter.id);
        if (document == m_documents.constEnd() || chosen == m_chosen.constEnd())
            continue;
        offered.push_back(Item{starter, *document, chosen->fromGitHub});
    }
    return offered;
}

std::vector<WelcomeModel::Item> WelcomeModel::ticked(std::vector<Item> offered) const
{
    std::erase_if(offered, [this](const Item& item) { return !m_picked.contains(item.starter.id); });
    return offered;
}

// Counts offered cards and not m_picked itself, which may hold ids that are already installed:
// three picks with one of them installed give 2.
int WelcomeModel::pickedCount() const
{
    return int(ticked(items()).size());
}

QCoro::Task<void> WelcomeModel::add()
{
    if (m_adding || m_origin.kind == Origin::Kind::Loading)
        co_return;
    // The list is taken once, so the unpicking below doesn't disturb the loop.
    std::vector<Item> ticked = this->ticked(items());
    if (ticked.empty())
        co_return;
    const std::optional<QString> sha =
        m_origin.kind == Origin::Kind::GitHub ? std::optional<QString>(m_origin.sha) : std::nullopt;
    // Set before the first wait, so that a second add or a load returns at once. Failures start
    // afresh with each add, while the added names go on collecting.
    m_adding = true;
    m_failed.clear();
    changed();

    const std::weak_ptr<Life> life = m_life;
    for (const Item& item : ticked) {
        const QString id = item.starter.id;
        const QString name = displayName(item.app, id);
        const auto chosen = m_chosen.constFind(id);
        if (chosen == m_chosen.constEnd())
            continue;
        // The agent's sheet for the same id answers for it; a second install would race it.
        if (m_services.installing && m_services.installing(id)) {
            m_failed.push_back({name, QStringLiteral("an agent is adding a card with the same id")});
            changed();
            continue;
        }
        const Requester requester{QStringLiteral("starter"), sourceLabel(chosen->fromGitHub, sha)};
        const JSONValue arguments(
            {{QStringLiteral("app"), QString::fromUtf8(chosen->data)}, {QStringLiteral("wait"), true}});
        // Without an install service the answer stays empty and the card is counted as failed.
        JSONValue answer;
        if (m_services.install) {
            const std::function<QCoro::Task<JSONValue>(JSONValue, Requester)> install = m_services.install;
            answer = co_await install(arguments, requester);
        }
        // Tested straight after the wait, as everything below uses members.
        if (life.expired())
            co_return;
        // Only an installed card is unpicked; a failed one stays picked, so the next add tries it
        // again.
        if (answer["status"].stringValue() == QStringLiteral("installed")) {
            m_added.append(name);
            m_addedIDs.append(id);
            m_picked.remove(id);
        } else {
            m_store.events().append(QStringLiteral("starter.failed"), id, std::nullopt, answer,
                                    QStringLiteral("starter"), now());
            m_failed.push_back({name, failureReason(answer)});
        }
        changed();
    }
    m_adding = false;
    changed();
}

// The key says which copy button shows as copied, apart from the text itself. Copying again under
// the same key puts the text on the clipboard but notifies nobody, as nothing shown changes.
void WelcomeModel::copy(const QString& text, const QString& key)
{
    if (m_services.copy)
        m_services.copy(text);
    if (m_copied != key) {
        m_copied = key;
        changed();
    }
    // The key is compared because another copy may have come since: after copying A and then B,
    // the timer of A finds B and leaves it. Timers are kept by key, so a repeated copy replaces
    // its earlier one.
    const auto clear = [this, key] {
        if (m_copied != key)
            return;
        m_copied.reset();
        changed();
    };
    // The timer lives in the model, so a model gone never hears it.
    if (m_services.after)
        m_copyClears.insert(key, m_services.after(copiedSeconds, clear));
    else
        m_copyClears.insert(key, std::make_shared<BootClock::Timer>(copiedSeconds, clear));
}

} // namespace merrowby
