#include "app/clipboard/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

namespace merrowby {

namespace {

QClipboard* clipboard()
{
    return QGuiApplication::clipboard();
}

} // namespace

QtPasteboard::QtPasteboard()
{
    connect(clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard)
            ++m_count;
    });
}

QStringList QtPasteboard::types()
{
    const QMimeData* data = clipboard()->mimeData();
    return data ? data->formats() : QStringList();
}

std::optional<QString> QtPasteboard::text()
{
    const QMimeData* data = clipboard()->mimeData();
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}

QStringList QtPasteboard::files()
{
    const QMimeData* data = clipboard()->mimeData();
    if (!data || !data->hasUrls())
        return {};
    QStringList paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    return paths;
}

QByteArray QtPasteboard::data(const QString& type)
{
    const QMimeData* data = clipboard()->mimeData();
    return data ? data->data(type) : QByteArray();
}

void QtPasteboard::writeText(const QString& text)
{
    clipboard()->setText(text);
}

void QtPasteboard::writeImage(const QByteArray& png)
{
    // As an image, so the desktop offers it in every picture type other programs ask for.
    auto* data = new QMimeData;
    data->setImageData(QImage::fromData(png, "PNG"));
    clipboard()->setMimeData(data);
}

void QtPasteboard::writeFiles(const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    auto* data = new QMimeData;
    data->setUrls(urls);
    clipboard()->setMimeData(data);
}

} // namespace merrowby
