#include "widgets/host/WidgetHost.h"

namespace merrowby::widgets {

WidgetHost::WidgetHost(QString configFile, QObject* parent) : QObject(parent), m_configFile(std::move(configFile)) {}

WidgetHost::~WidgetHost() = default;

void WidgetHost::start() {}

} // namespace merrowby::widgets
