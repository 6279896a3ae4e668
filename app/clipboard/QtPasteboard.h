#pragma once

// The desktop's clipboard through Qt (on X11 the CLIPBOARD selection; other programs' copies
// are announced through XFixes). Qt announces each change; the count counts them, so the watch
// that polls it sees every change however it came. Lives on the thread of the Gui application.

#include "app/clipboard/Pasteboard.h"

#include <QObject>

namespace merrowby {

class QtPasteboard : public QObject, public Pasteboard {
public:
    // Needs a QGuiApplication.
    QtPasteboard();

    qint64 changeCount() override { return m_count; }
    QStringList types() override;
    std::optional<QString> text() override;
    QStringList files() override;
    QByteArray data(const QString& type) override;

    void writeText(const QString& text) override;
    void writeImage(const QByteArray& png) override;
    void writeFiles(const QStringList& paths) override;

private:
    qint64 m_count = 0;
};

} // namespace merrowby
