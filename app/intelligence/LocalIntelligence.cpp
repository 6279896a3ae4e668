/*
 * Connects the engine's model and translation hooks to LocalModel and Apertium. The settings file
 * and the modes folder are read afresh on each call; only the HTTP session is kept between calls.
 * availability and translateWith use the same data folder, so a mode the first one names is one
 * the second can run.
 */
#include "app/intelligence/LocalIntelligence.h"

#include "app/intelligence/Apertium.h"
#include "app/intelligence/LocalModel.h"
#include "core/network/HTTPSession.h"

#include <QSettings>

namespace merrowby {

LocalIntelligence::LocalIntelligence(QString settings, QString apertiumData)
    : m_settings(std::move(settings)),
      m_apertiumData(std::move(apertiumData)),
      m_session(std::make_shared<HTTPSession>())
{}

LocalIntelligence::~LocalIntelligence() = default;

QCoro::Task<QString> LocalIntelligence::respond(OnDeviceAI::Request request, CancelToken cancel)
{
    // Read at every generation, so a choice made in Settings counts from the next step on.
    const LocalModel::Choice choice = LocalModel::chosen(QSettings(m_settings, QSettings::IniFormat));
    // The task shares ownership of the session, so the session outlasts the request. It is named
    // before the await for the reason given in LocalModel::respond.
    QCoro::Task<QString> answering = LocalModel::respond(choice, std::move(request), m_session, std::move(cancel));
    co_return co_await std::move(answering);
}

std::optional<QString> LocalIntelligence::recognise(const QString& text)
{
    return Apertium::recognise(text);
}

Translate::Availability LocalIntelligence::availability(const QString& source, const QString& target)
{
    return Apertium::availability(source, target, Apertium::installedModes(m_apertiumData));
}

QCoro::Task<QString> LocalIntelligence::translateWith(QString mode, QString text, CancelToken cancel)
{
    QCoro::Task<QString> translating =
        Apertium::translate(m_apertiumData, std::move(mode), std::move(text), std::move(cancel));
    co_return co_await std::move(translating);
}

} // namespace merrowby
