#pragma once

// The clipboard: what the write step puts on it and what a reading of it holds.

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace merrowby {

// What the clipboard write step puts on the clipboard.
struct ClipboardItem {
    struct Text {
        QString text;
        friend bool operator==(const Text&, const Text&) = default;
    };
    struct Image {
        QString file; // absolute path
        friend bool operator==(const Image&, const Image&) = default;
    };
    struct Files {
        QStringList files; // absolute paths
        friend bool operator==(const Files&, const Files&) = default;
    };
    std::variant<Text, Image, Files> value;

    friend bool operator==(const ClipboardItem&, const ClipboardItem&) = default;
};

// One reading of the clipboard.
struct ClipboardSnapshot {
    qint64 change = 0;
    std::optional<QString> text;
    std::optional<QByteArray> image;
    QStringList files; // absolute paths
    std::optional<QString> from;
    std::optional<QString> fromID;
    bool hidden = false; // private content: concealed or transient types, a password manager

    friend bool operator==(const ClipboardSnapshot&, const ClipboardSnapshot&) = default;
};

// Both fail here: there is no clipboard.
class ClipboardService {
public:
    virtual ~ClipboardService() = default;

    virtual QCoro::Task<void> write(ClipboardItem item);
    // Reads the asked kinds.
    virtual QCoro::Task<ClipboardSnapshot> read(QStringList kinds);
};
} // namespace merrowby
