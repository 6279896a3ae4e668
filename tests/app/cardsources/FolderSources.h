#pragma once

// A card source list for tests that read folders only: its own settings file, the home "~"
// stands for, no default source, and GitHub's origins on a closed port of this machine, so a
// repository's read fails at once and never reaches the network.

#include "app/cardsources/CardSourceList.h"

#include <QDateTime>
#include <QString>

namespace merrowby::FolderSources {

inline CardSourceList::Options options(const QString& settingsPath, const QString& home)
{
    CardSourceList::Options options;
    options.settingsPath = settingsPath;
    options.home = home;
    options.sandbox = true;
    options.github =
        CardSources::GitHubOrigins{QStringLiteral("https://127.0.0.1:9"), QStringLiteral("https://127.0.0.1:9")};
    options.now = [] { return QDateTime::currentDateTimeUtc(); };
    return options;
}

} // namespace merrowby::FolderSources
