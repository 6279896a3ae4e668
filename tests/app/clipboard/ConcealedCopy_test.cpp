/*
 * Checks that a concealed copy reaches the clipboard marked with a password hint, that expiry or
 * an early clear empties it, and that neither touches what was copied since. The tests write
 * through ConcealedCopy or plainly through Qt and read the one process-wide clipboard back, so
 * each step starts from what the step before left there.
 */
#include "app/clipboard/ConcealedCopy.h"
#include "core/system/ClipboardRead.h"
#include "tests/app/TestGui.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

using TestGui::wait;
using TestGui::waitFor;

// On the offscreen platform's clipboard, which keeps what is copied within the process.
class ConcealedCopyTest : public TestGui::Suite<ConcealedCopyTest> {
protected:
    static QClipboard* board() { return QGuiApplication::clipboard(); }
    static void copyPlain(const QString& text)
    {
        // Allocated without a parent because the clipboard takes ownership in setMimeData.
        auto* data = new QMimeData;
        data->setText(text);
        board()->setMimeData(data);
    }
};

TEST_F(ConcealedCopyTest, TheCopyIsMarkedAndGoesWhenItExpires)
{
    ConcealedCopy::copy(QStringLiteral("abcd-efgh"), 0.2);
    EXPECT_EQ(board()->text(), "abcd-efgh");
    EXPECT_TRUE(ClipboardRead::isSecretHint(board()->mimeData()->data(ClipboardRead::passwordHintType())));
    EXPECT_TRUE(ConcealedCopy::holds(QStringLiteral("abcd-efgh")));
    EXPECT_TRUE(waitFor([] { return board()->text().isEmpty(); }, 30000));
}

TEST_F(ConcealedCopyTest, WhatWasCopiedSinceStaysAtExpiryAndAtAnEarlyClear)
{
    ConcealedCopy::copy(QStringLiteral("abcd-efgh"), 0.2);
    copyPlain(QStringLiteral("a shopping list"));
    // 500 ms is well past the 0.2 s expiry, so a wrongful clear would show by now.
    wait(500);
    EXPECT_EQ(board()->text(), "a shopping list");

    // The same text copied plainly by the person isn't the program's concealed copy.
    copyPlain(QStringLiteral("abcd-efgh"));
    ConcealedCopy::clear(QStringLiteral("abcd-efgh"));
    EXPECT_EQ(board()->text(), "abcd-efgh");

    // With 600 s to live, only the early clear can empty the clipboard here.
    ConcealedCopy::copy(QStringLiteral("wxyz-2345"), 600);
    ConcealedCopy::clear(QStringLiteral("wxyz-2345"));
    EXPECT_TRUE(board()->text().isEmpty());
}

} // namespace
} // namespace merrowby
