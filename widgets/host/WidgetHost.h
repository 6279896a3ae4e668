#pragma once

// The widget host: one frameless window per configured widget, kept below normal windows, on
// every workspace and out of the task bar and pager, each drawing its card's snapshot.

#include <QObject>
#include <QString>

namespace merrowby::widgets {

class WidgetHost : public QObject {
    Q_OBJECT

public:
    explicit WidgetHost(QString configFile, QObject* parent = nullptr);
    ~WidgetHost() override;

    // Opens the configured widgets.
    void start();

private:
    QString m_configFile;
};

} // namespace merrowby::widgets
