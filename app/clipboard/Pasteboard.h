#pragma once

// What the clipboard watch needs of the desktop's clipboard: a count that moves with every
// change, the types of what is on it, and its text, files and picture bytes; and writing the
// three kinds of item. The desktop's own clipboard is QtPasteboard; tests give their own.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace merrowby {

class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // Moves on every change of the clipboard, the program's own writes included.
    virtual qint64 changeCount() = 0;
    // The types (MIME types and other targets) of what is on it; empty when nothing is.
    virtual QStringList types() = 0;
    // The plain text, or none.
    virtual std::optional<QString> text() = 0;
    // The local files it holds (absolute paths); empty when it holds none.
    virtual QStringList files() = 0;
    // The bytes under a type; empty when there are none.
    virtual QByteArray data(const QString& type) = 0;

    virtual void writeText(const QString& text) = 0;
    // PNG bytes of a picture.
    virtual void writeImage(const QByteArray& png) = 0;
    virtual void writeFiles(const QStringList& paths) = 0;
};

} // namespace merrowby
