// Texts of a drawn card stay inside it: line limits, ellipses and shrinking type at every width,
// in both schemes; Markdown texts, links and the busy badge's spinner draw.

#include "core/cards/CardContext.h"
#include "core/cards/CardView.h"
#include "core/expr/AppScope.h"
#include "ui/view/Fonts.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextLayout>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace merrowby {

namespace {

const QString longText = QStringLiteral(
    "Weekly notes: the river walk was muddy after the rain, the bakery on the corner has new rye loaves, the "
    "library books are due on Thursday, the bike needs a new chain, and the neighbours asked about the hedge. "
    "Remember to water the plants on the balcony and to call the plumber about the dripping kitchen tap.");
// With no spaces to break at, this shows what happens to a text that cannot be wrapped between
// words.
const QString unbrokenText = QStringLiteral("https://example.org/a-very-long-address/without/any/spaces/in/it/at/all");

// Builds a card's body for a layout with an otherwise empty app. Opened addresses go to `opened`,
// which must outlive the view; with the default of nullptr they are dropped.
view::View card(const JSONValue& layout, QList<QUrl>* opened = nullptr)
{
    const JSONValue app = *JSONValue::parse(QByteArray(R"({"state": {}, "cards": []})"));
    const Scope scope(AppScope::roots(app, AppScope::defaults(app), {}, {}, {}, std::nullopt), QLocale::c(),
                      QTimeZone::utc(), QDateTime::currentDateTimeUtc());
    CardContext context(
        scope, CardWidth::Default, std::nullopt, false, {}, [](const QString&, const JSONObject&) {},
        [](const QString&) {},
        [opened](const QUrl& url) {
            if (opened)
                opened->append(url);
        },
        [](const QString&, const QStringList&, const JSONValue&) {});
    context.detectsLinks = true;
    return CardView(layout, std::nullopt, std::nullopt, context, {}).body();
}

JSONValue column(const JSONArray& parts)
{
    JSONObject layout;
    layout.insert(QStringLiteral("column"), parts);
    return layout;
}

// `more` holds further keys of the part, such as "lines" or "size"; they are inserted after the
// text.
JSONObject textPart(const QString& text, std::initializer_list<std::pair<QString, JSONValue>> more = {})
{
    JSONObject part;
    part.insert(QStringLiteral("text"), text);
    for (const auto& [key, value] : more)
        part.insert(key, value);
    return part;
}

// Text items by the start of their text (the whole text, before any ellipsis).
QQuickItem* textItem(QQuickItem* root, const QString& start)
{
    // The contentHeight property picks out the items that lay out text, since other items may
    // carry a text property too. The first match is returned.
    for (QQuickItem* item : root->findChildren<QQuickItem*>())
        if (item->property("contentHeight").isValid() && item->property("text").toString().startsWith(start))
            return item;
    return nullptr;
}

// Position in the scene with the item's own width and height; a scale on the item or its parents
// would not show in the size.
QRectF sceneRect(QQuickItem* item)
{
    return QRectF(item->mapToScene(QPointF()), item->size());
}

// Counts pixels whose lightness differs from the background's by more than 60, lighter or darker.
// On white, 255, that means below 195. A pixel of another hue but similar lightness is not
// counted.
int inked(const QImage& image, const QRectF& area, const QColor& background)
{
    const QRect r = area.toAlignedRect().intersected(image.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.lightness() - background.lightness()) > 60)
                ++n;
        }
    return n;
}

// Fails the running test when the scope it guards outlasts `limit`: a bound on work that hangs,
// not a measure of its speed.
class HangGuard {
public:
    // Starts a thread that sleeps until the guard is destroyed or the limit passes. Past the limit
    // it adds the failure from that thread while the guarded work goes on; it does not interrupt
    // the work.
    HangGuard(std::chrono::seconds limit, std::string what)
        : watcher_([this, limit, what = std::move(what)] {
              std::unique_lock held(mutex_);
              // `done_` is checked under the lock before sleeping and after each wake, so an end
              // that comes before the thread starts to wait is not missed and a spurious wake is
              // ignored.
              if (!finished_.wait_for(held, limit, [this] { return done_; }))
                  ADD_FAILURE() << what << " took over " << limit.count() << " s";
          })
    {}
    // The flag is set under the lock, but the lock is let go before the join: the watcher needs
    // the mutex to come out of its wait, and joining while holding it would never end.
    ~HangGuard()
    {
        {
            const std::lock_guard held(mutex_);
            done_ = true;
        }
        finished_.notify_one();
        watcher_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    // Declared last because members are made in order of declaration: the thread starts at once
    // and uses the mutex, the condition and the flag, which have to exist by then.
    std::thread watcher_;
};

// Lines and widest line of `text` wrapped at word boundaries (or anywhere inside a word wider than
// the line), as Qt lays it out by itself.
std::pair<int, double> wrappedAtWords(const QString& text, const QFont& font, double width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    int lines = 0;
    double widest = 0;
    layout.beginLayout();
    // createLine() returns an invalid line once the whole text has been laid out, which ends the
    // loop.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how many characters the line takes, so it is set before the line is
        // measured and before the next one is made.
        line.setLineWidth(width);
        widest = std::max(widest, line.naturalTextWidth());
        ++lines;
    }
    layout.endLayout();
    // Rounded up to a whole number, 83.2 to 84 for example, because the test compares it for
    // equality with the item's contentWidth.
    return {lines, std::ceil(widest)};
}

} // namespace

TEST(CardText, TextsStayInsideTheCardAtEveryWidthSizeAndScheme)
{
    // Installed before anything is measured, since every width and line count below depends on the
    // font.
    ui::installFonts();
    JSONArray parts;
    parts.push_back(
        textPart(QStringLiteral("Three lines: ") + longText + u' ' + longText, {{QStringLiteral("lines"), 3}}));
    parts.push_back(textPart(QStringLiteral("One line: ") + longText, {{QStringLiteral("lines"), 1}}));
    // A limit of -1 makes no sense as a number of lines; the check further down expects it to act
    // as 1.
    parts.push_back(textPart(QStringLiteral("Below one: ") + longText, {{QStringLiteral("lines"), -1}}));
    parts.push_back(textPart(QStringLiteral("Headline that is long"), {{QStringLiteral("size"), "xxl"}}));
    const QStringList sizes{"xs", "s", "m", "l", "xl", "xxl", "fill"};
    for (const QString& size : sizes)
        parts.push_back(textPart(size + QStringLiteral(": ") + unbrokenText, {{QStringLiteral("size"), size}}));
    parts.push_back(textPart(QStringLiteral("Markdown: **bold** ") + longText,
                             {{QStringLiteral("markdown"), true}, {QStringLiteral("lines"), 2}}));

    // Three widths in two schemes make six drawings, each in a view of its own, so no layout is
    // carried over from one width to the next.
    for (double width : {240.0, 420.0, 720.0}) {
        for (view::ColorScheme scheme : {view::ColorScheme::Light, view::ColorScheme::Dark}) {
            SCOPED_TRACE(QStringLiteral("width %1, %2")
                             .arg(width)
                             .arg(scheme == view::ColorScheme::Dark ? "dark" : "light")
                             .toStdString());
            view::Environment env;
            env.colorScheme = scheme;
            ui::OffscreenView v({.width = width, .environment = env});
            v.setView(card(column(parts)));
            v.grab();
            QQuickItem* root = v.host().rootItem();
            // The height is read after grab(), once the card has been laid out at this width.
            const QRectF bounds(0, 0, width, v.window()->height());

            QStringList starts{"Three lines: ", "One line: ", "Below one: ", "Headline that", "Markdown: "};
            for (const QString& size : sizes)
                starts << size + QStringLiteral(": ");
            // Twelve texts in all, five named ones and one for each of the seven sizes, as many as
            // there are parts in the card.
            for (const QString& start : starts) {
                SCOPED_TRACE(start.toStdString());
                QQuickItem* item = textItem(root, start);
                ASSERT_TRUE(item);
                const QRectF r = sceneRect(item);
                EXPECT_TRUE(bounds.contains(r)) << "item outside the card";
                // contentWidth is what the words take up and can exceed the item's own width, so
                // the box lying inside the card is not enough. One point is allowed for rounding.
                EXPECT_LE(item->property("contentWidth").toDouble(), item->width() + 1) << "drawn past its width";
                EXPECT_LE(item->property("contentHeight").toDouble(), item->height() + 1) << "drawn past its height";
            }

            QQuickItem* three = textItem(root, "Three lines: ");
            // This text holds the long notes twice, so that three lines are too few for it even at
            // 720.
            EXPECT_EQ(three->property("lineCount").toInt(), 3);
            EXPECT_TRUE(three->property("truncated").toBool());
            QQuickItem* one = textItem(root, "One line: ");
            EXPECT_EQ(one->property("lineCount").toInt(), 1);
            EXPECT_TRUE(one->property("truncated").toBool()) << "cut with an ellipsis";
            EXPECT_EQ(textItem(root, "Below one: ")->property("lineCount").toInt(), 1) << "a limit below one";
            QQuickItem* markdown = textItem(root, "Markdown: ");
            EXPECT_EQ(markdown->property("lineCount").toInt(), 2);
            EXPECT_GT(markdown->height(), 0);
            // Only the 240 wide card is checked for this: there the headline must stay on one line
            // by shrinking, yet not below 0.3 of its size.
            if (width < 400) {
                QQuickItem* headline = textItem(root, "Headline that");
                EXPECT_EQ(headline->property("lineCount").toInt(), 1);
                EXPECT_LT(headline->property("fontScale").toDouble(), 1) << "a big headline shrinks first";
                EXPECT_GE(headline->property("fontScale").toDouble(), 0.3);
            }
        }
    }
}

TEST(CardText, AWordFarLongerThanALineWrapsWithoutHangingAndProseStillWrapsAtWords)
{
    ui::installFonts();
    // Fetched minified JSON or base64: one word of 400000 characters, wrapped to a narrow box.
    {
        const QString word(400000, u'x');
        // Lives until the end of this block. The view is declared after it and destroyed before
        // it, so the time limit covers building, drawing and taking down the view.
        HangGuard guard(std::chrono::seconds(10), "wrapping one 400000-character word");
        ui::OffscreenView v({.width = 120});
        v.setView(view::text(word).id("word"));
        v.grab();
        QQuickItem* item = v.host().itemFor("word");
        ASSERT_TRUE(item);
        // A thousand lines would mean 400 letters on each line of 120 points, so real wrapping
        // gives many more and the bound does not hang on the font's exact widths.
        EXPECT_GT(item->property("lineCount").toInt(), 1000);
        EXPECT_FALSE(item->property("truncated").toBool());
        EXPECT_LE(item->property("contentWidth").toDouble(), 121);
    }

    // Everything else breaks where it did: prose at its spaces, and a long word in prose breaks
    // anywhere only inside itself.
    QString prose;
    // Each repeat carries its own number, so the text is not one phrase over and over.
    for (int i = 0; i < 40; ++i)
        prose += QStringLiteral("the river walk was muddy %1 after rain ").arg(i);
    // `prose` ends in a space, so the 3000 letters start a word of their own. One long word stands
    // between prose and the other just before the last word, so the return to breaking at words is
    // tested after both.
    const QString mixed = prose + QString(3000, u'y') + u' ' + prose + QString(1200, u'z') + QStringLiteral(" end");
    for (const QString& text : {prose, mixed}) {
        for (double width : {90.0, 240.0, 720.0}) {
            SCOPED_TRACE(QStringLiteral("%1 characters at width %2").arg(text.size()).arg(width).toStdString());
            ui::OffscreenView v({.width = width});
            v.setView(view::text(text).id("t"));
            v.grab();
            QQuickItem* item = v.host().itemFor("t");
            ASSERT_TRUE(item);
            // Measured with the item's own font and width, so a difference can come only from
            // where the lines break.
            const auto [lines, widest] = wrappedAtWords(text, item->property("font").value<QFont>(), item->width());
            EXPECT_EQ(item->property("lineCount").toInt(), lines);
            EXPECT_EQ(item->property("contentWidth").toDouble(), widest);
        }
    }
}

TEST(CardText, ShrunkTypeKeepsItsLetterSpacingInProportion)
{
    ui::installFonts();
    // A tall fill number of a poster card: 400 points with -8 of tracking, shrinking to 13.
    for (double width : {60.0, 120.0, 240.0}) {
        // Each narrower view needs a smaller scale, which makes any spacing left at its full size
        // stand out more.
        SCOPED_TRACE(width);
        ui::OffscreenView v({.width = width});
        // 13 / 400 is 0.0325, the least scale allowed. The spacing has to shrink along with the
        // digits: at a tenth of the size, -8 must act as -0.8, while an unchanged -8 would take 56
        // points out of the seven digits.
        v.setView(view::text(QStringLiteral("1234567"))
                      .font(view::Font::system(400))
                      .tracking(-8)
                      .lineLimit(1)
                      .minimumScaleFactor(13.0 / 400)
                      .id("n"));
        v.grab();
        QQuickItem* item = v.host().itemFor("n");
        ASSERT_TRUE(item);
        const double scale = item->property("fontScale").toDouble();
        // At full size the comparison below would hold whatever became of the spacing, so a text
        // that did not shrink stops the test.
        ASSERT_LT(scale, 1);
        // All seven digits must still be there; a line cut short would be narrower for another
        // reason than its scale.
        EXPECT_FALSE(item->property("truncated").toBool());
        // The shrunk line is the whole line made smaller, spacing and all.
        EXPECT_NEAR(item->property("contentWidth").toDouble(), item->implicitWidth() * scale,
                    item->implicitWidth() * scale * 0.08);
    }
}

TEST(CardText, MarkdownBlocksLinksAndTheBusySpinnerDraw)
{
    ui::installFonts();
    JSONArray parts;
    JSONObject markdown;
    // Covers a heading, a list item that ends in a link and a ticked item in one part.
    markdown.insert(QStringLiteral("markdown"), "# Plan\n- first [step](https://example.org/step)\n- [x] done");
    parts.push_back(markdown);
    parts.push_back(textPart(QStringLiteral("- a list item\n- another"), {{QStringLiteral("markdown"), true}}));
    JSONObject badge;
    badge.insert(QStringLiteral("badge"), "Syncing");
    badge.insert(QStringLiteral("busy"), true);
    parts.push_back(badge);

    // Declared before the view, because the view's opener keeps a pointer to it.
    QList<QUrl> opened;
    const QColor white(Qt::white);
    ui::OffscreenView v({.width = 420, .background = white});
    v.setView(card(column(parts), &opened));
    const QImage image = v.grab();
    QQuickItem* root = v.host().rootItem();
    // These are the words without their Markdown marks: "first [step](...)" is looked up as "first
    // step" and "[x] done" as "done".
    for (const char* start : {"Plan", "first step", "done", "a list item", "another", "Syncing"}) {
        QQuickItem* item = textItem(root, start);
        ASSERT_TRUE(item) << start;
        EXPECT_GT(inked(image, sceneRect(item), white), 10) << start << " draws";
    }

    QQuickItem* spinner = nullptr;
    // The angle property tells a spinner from the other items; the busy badge is the one part here
    // that asks for one.
    for (QQuickItem* item : root->findChildren<QQuickItem*>())
        if (item->property("angle").isValid())
            spinner = item;
    ASSERT_TRUE(spinner);
    EXPECT_EQ(spinner->size(), QSizeF(10, 10));
    EXPECT_TRUE(spinner->property("running").toBool());
    EXPECT_GT(inked(image, sceneRect(spinner), white), 5) << "the spinner draws where the gap was";

    // Clicking the link's words hands the address to the card's host.
    QQuickItem* link = textItem(root, "first step");
    // The link ends its line, so 10 points left of the end of the drawn words falls on "step". The
    // item's width would not do, as it may reach past the words.
    const QPointF at = link->mapToScene(QPointF(link->property("contentWidth").toDouble() - 10, link->height() / 2));
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, v.window()->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(v.window(), &e);
    }
    EXPECT_EQ(opened, QList<QUrl>({QUrl(QStringLiteral("https://example.org/step"))}));

    // A spinner that must not turn stands at its start and asks for no redraws.
    ui::OffscreenView calm({.width = 100});
    // The second argument forbids turning, so there must be no running animation, and the angle
    // can be compared with exactly 0.
    calm.setView(view::spinner(20, false).id("still"));
    calm.grab();
    QQuickItem* still = calm.host().itemFor("still");
    ASSERT_TRUE(still);
    EXPECT_FALSE(still->property("running").toBool());
    EXPECT_EQ(still->property("angle").toDouble(), 0);
}

} // namespace merrowby
