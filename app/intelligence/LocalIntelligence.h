#pragma once

// The steps' model and translator on this computer: ai.generate through the local model server
// (LocalModel.h) chosen in Settings › General, translate through Apertium with libexttextcat's
// recognition (Apertium.h). The checks and sentences that need neither stay the engine's own
// (core/services' IntelligenceService).
//
// On the main thread, which owns its HTTP session.

#include "core/services/IntelligenceService.h"

#include <QString>

#include <memory>

namespace merrowby {

class HTTPSession;

class LocalIntelligence final : public IntelligenceService {
public:
    // `settings`: the settings file the model server is read from at every generation;
    // `apertiumData`: Apertium's data folder, whose modes are read at every translation.
    LocalIntelligence(QString settings, QString apertiumData);
    ~LocalIntelligence() override;

protected:
    QCoro::Task<QString> respond(OnDeviceAI::Request request, CancelToken cancel) override;
    std::optional<QString> recognise(const QString& text) override;
    Translate::Availability availability(const QString& source, const QString& target) override;
    QCoro::Task<QString> translateWith(QString mode, QString text, CancelToken cancel) override;

private:
    QString m_settings;
    QString m_apertiumData;
    std::shared_ptr<HTTPSession> m_session;
};

} // namespace merrowby
