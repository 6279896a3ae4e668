#pragma once

// The program's copy of the Directory: the listings of published cards the service's site
// offers ("gallery/apps.json" under its API base), fetched at most once every 300 seconds, one
// fetch at a time, and forgotten as soon as the user points the program at another site; and a
// listing's install, handed to the install flow as an install link, so the user sees what the
// card may do before it is installed. Nothing is kept on disk.
//
// One shared instance for the run, made on first use; the launch hands it the relay's site,
// its session and the install-link flow (app/relay sits above the windows that read this).
// Tests make instances of their own. Main thread only.
//
//   GalleryCatalog::shared().refresh();   // each time the Apps window opens
//   GalleryCatalog::shared().apps();      // what the gallery lists under "From the Directory"

#include "core/base/Observers.h"
#include "core/network/HTTPSession.h"
#include "core/shell/Gallery.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace merrowby {

class GalleryCatalog : public QObject {
public:
    // A good answer stays fresh this long: only a refresh later than that fetches again.
    static constexpr double freshSeconds = 300;
    static constexpr int timeoutSeconds = 10;

    // What the catalog asks of the rest of the program; an empty member does nothing.
    struct Services {
        // The service's site now; read at each refresh, and again when an answer arrives.
        std::function<QUrl()> site;
        // The service's session; throws when no answer came.
        std::function<QCoro::Task<HTTPAnswer>(HTTPRequest request)> send;
        // The install flow of a "merrowby://install?url=" link, which reports its own outcome.
        std::function<QCoro::Task<void>(QString link)> installFromLink;
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    };

    explicit GalleryCatalog(QObject* parent = nullptr);
    explicit GalleryCatalog(Services services, QObject* parent = nullptr);
    ~GalleryCatalog() override;

    // The program's one catalog, kept for the run; it does nothing until the launch sets its
    // services.
    static GalleryCatalog& shared();
    void setServices(Services services);

    // The listings of the last good answer, in its order; empty at first and after a change of
    // site.
    const std::vector<Gallery::Listing>& apps() const { return m_apps; }
    // When the last good answer came, and from which site; none before one and after a change
    // of site (the site stays until the next good answer).
    const std::optional<QDateTime>& fetched() const { return m_fetched; }
    const std::optional<QUrl>& fetchedFrom() const { return m_fetchedFrom; }
    bool fetching() const { return m_fetching; }

    // Brings the listings up to date when they need it and returns at once: a changed site
    // empties them first; a fetch under way, or a good answer no more than 300 seconds old,
    // stops there; otherwise one fetch starts. A failed fetch changes nothing and sets no time.
    void refresh();
    // Installs the listing's card through the install-link flow; returns at once.
    void install(const Gallery::Listing& listing);

    // The request's address for a site: "gallery/apps.json" under its API base.
    static QUrl requestURL(const QUrl& site);
    // "merrowby://install?url=" and the listing's whole document address, encoded as a query
    // value; none when no link forms.
    static std::optional<QUrl> installLink(const Gallery::Listing& listing);

    // Told after each change of `apps`, never for a write that leaves it equal.
    Subscription observe(std::function<void()> handler) { return m_observers.add(std::move(handler)); }

private:
    QCoro::Task<void> fetch(QUrl url, QUrl site);
    void setApps(std::vector<Gallery::Listing> apps);

    Services m_services;
    std::vector<Gallery::Listing> m_apps;
    std::optional<QDateTime> m_fetched;
    std::optional<QUrl> m_fetchedFrom;
    bool m_fetching = false;
    Observers<> m_observers;
};

} // namespace merrowby
