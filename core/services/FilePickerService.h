#pragma once

// The file picker.

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace merrowby {

// What a file picker is asked to show.
struct FilePickRequest {
    QStringList accept; // kinds, extensions or type identifiers; empty: anything
    bool multiple = false;
    std::optional<QString> prompt;

    friend bool operator==(const FilePickRequest&, const FilePickRequest&) = default;
};

// The base has no picker and fails.
class FilePickerService {
public:
    virtual ~FilePickerService() = default;

    // The picked paths; none: the person gave up.
    virtual QCoro::Task<std::optional<QStringList>> pick(FilePickRequest request);
};
} // namespace merrowby
