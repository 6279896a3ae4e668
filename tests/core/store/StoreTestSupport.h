#pragma once

// Helpers the store's tests share: files written and read directly, links planted, and a
// fresh store in a temporary folder for each test.

#include "core/store/StoreFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <utility>

namespace merrowby {

namespace StoreTestSupport {

// An integrity instance that already holds a key, so signed files are written signed.
inline Integrity keyed()
{
    Integrity integrity = Integrity::memory();
    EXPECT_TRUE(integrity.makeKey());
    return integrity;
}

// The bytes of a file; none when it can't be opened.
inline std::optional<QByteArray> contents(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Writes a file behind the store's back, making its folders.
inline void put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Plants a symbolic link to `target` at `at`.
inline void link(const QString& target, const QString& at)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
}

// A store rooted in a temporary folder that goes away after the test.
class StoreTest : public ::testing::Test {
protected:
    explicit StoreTest(Integrity integrity = Integrity::memory())
        : store(temp.filePath(QStringLiteral("Merrowby")), std::move(integrity))
    {}

    QString path(const QString& relative) const { return store.root + u'/' + relative; }

    QTemporaryDir temp;
    StoreFiles store;
};

} // namespace StoreTestSupport
} // namespace merrowby
