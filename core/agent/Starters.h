#pragma once

// The starter apps the welcome window offers on first run: which exist and which are picked at
// first, when one counts as installed, which documents may be installed as one without setup or
// risky permissions, which copy to install (a fetched one only when it asks for nothing the
// built-in one doesn't), and when the welcome window opens by itself. Constants and pure
// functions; any thread.

#include "core/json/JSONValue.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace merrowby::Starters {

struct Starter {
    QString id;
    QString blurb;
    bool picked = false;
    friend bool operator==(const Starter&, const Starter&) = default;
};

// In offer order.
const std::vector<Starter>& all();
// The ids of older apps that count as the same starter, by starter id.
const QMap<QString, QStringList>& replaced();

// The repository whose documents may replace the built-in copies.
inline const QString owner = QStringLiteral("merrowby");
inline const QString repo = QStringLiteral("starters");

struct Chosen {
    QByteArray data;
    bool fromGitHub = false;
    friend bool operator==(const Chosen&, const Chosen&) = default;
};

// The settings key set once the welcome window was shown.
inline const QString shownKey = QStringLiteral("welcomeShown");

bool isInstalled(const QString& id, const QSet<QString>& installed);
// The document is an object for this id that needs no setting, connection, sign-in or inbox,
// runs no script and asks for no command, file, inbox or send permission.
bool qualifies(const JSONValue& document, const QString& id);
// For each starter, the copy to install: the fetched one when it passes the validator, qualifies
// and asks for no permission the built-in one doesn't; else the built-in one; else none.
QMap<QString, Chosen> choose(const QMap<QString, QByteArray>& github, const QMap<QString, QByteArray>& bundled);
bool opensByItself(bool shownBefore, int installedCards);

} // namespace merrowby::Starters
