/*
 * Turns the state of a WelcomeModel into the welcome window's view tree: three numbered steps that
 * scroll, above a fixed bar. body() reads the offered starters and the adding flag once and hands
 * them to free functions, which return view values and keep no state between builds. What is drawn
 * is therefore a snapshot, and a change in the model shows once body() is built again. Clicks go
 * either to the model (tick, pick an agent, copy, add) or to the callbacks set on WelcomeView,
 * which are tested before they are called. Those handlers run after body() has returned, so they
 * hold the model's pointer and their own copies of the view and strings, not references to
 * body()'s locals.
 */
#include "core/shell/WelcomeView.h"

#include "core/agent/AgentSetup.h"
#include "core/agent/Starters.h"
#include "core/cards/Design.h"
#include "core/grants/Grants.h"
#include "core/pipes/Formatters.h"
#include "core/platform/Platforms.h"
#include "core/shell/CardSources.h"
#include "core/shell/WelcomeModel.h"

#include <QLocale>

#include <algorithm>

namespace merrowby {

using view::Color;
using view::Font;
using view::HAlign;
using view::TextStyle;
using view::VAlign;
using view::View;

namespace {

// The texts the system writes "Merrowby'" in are written "Merrowby's" here.
const QString menuNote = QStringLiteral(". They're in Merrowby's menu in the tray.");

// Width may give way but height may not, so a long caption wraps onto more lines instead of being
// cut. Callers add their own id or tooltip to the view returned.
View caption(const QString& text)
{
    return view::text(text)
        .font(Design::scaled(TextStyle::Caption))
        .foreground(Color::secondary())
        .fixedSize(false, true);
}

// The program's own icon (share/merrowby.svg), drawn at `side`.
View programIcon(double side)
{
    view::Drawing drawing;
    drawing.draw = [](double width, double height, double) {
        // The coordinates below are on a 128 by 128 grid, scaled by the shorter side so the icon
        // keeps its proportions. At 44 points the unit is 44 / 128 = 0.34375, which makes the
        // 112-wide background 38.5 points wide.
        const double unit = std::min(width, height) / 128;
        const auto rect = [unit](double x, double y, double w, double h, double radius, Color color) {
            view::Mark mark;
            mark.x = x * unit;
            mark.y = y * unit;
            mark.width = w * unit;
            mark.height = h * unit;
            mark.cornerRadius = radius * unit;
            mark.paint = view::Paint::solid(std::move(color));
            return mark;
        };
        // The order matters: the blue background comes first and the white panels are painted over
        // it. The wide panel spans 28 to 100, and the two lower ones span 28 to 60 and 68 to 100,
        // so their outer edges line up with it; the gap between panels is 8 both ways.
        return std::vector<view::Mark>{rect(8, 8, 112, 112, 26, Color::rgb8(0x2f, 0x6f, 0xdf)),
                                       rect(28, 30, 72, 30, 8, Color::white()),
                                       rect(28, 68, 32, 30, 8, Color::white().opacity(0.85)),
                                       rect(68, 68, 32, 30, 8, Color::white().opacity(0.6))};
    };
    return view::drawing(drawing).frame({.width = side, .height = side}).accessibilityHidden();
}

View header()
{
    return view::hstack(
        VAlign::Center, 12,
        {programIcon(44),
         view::vstack(HAlign::Leading, 2,
                      {view::text(WelcomeView::title).font(Design::font(Design::TextStyle::Title)),
                       view::text(QStringLiteral(
                                      "Live cards in your panel's tray, made by you or your agent. No account needed."))
                           .font(Design::scaled(TextStyle::Callout))
                           .foreground(Color::secondary())
                           .fixedSize(false, true)})});
}

// The row is aligned on the first baseline, so the number in its circle sits level with the title
// and not with the middle of the title and detail together.
View stepHeading(int number, const QString& title, const QString& detail)
{
    return view::hstack(
        VAlign::FirstTextBaseline, 8,
        {view::text(QString::number(number))
             .font(Design::font(Design::TextStyle::Label))
             .foreground(Color::white())
             .frame({.width = 20, .height = 20})
             .background(view::circle().fill(Color::accent())),
         view::vstack(HAlign::Leading, 2,
                      {view::text(title).font(Design::font(Design::TextStyle::Heading)), caption(detail)})});
}

View step(int number, const QString& title, const QString& detail, std::vector<View> rows)
{
    // The rows are taken by value so the heading can be put in front of them here; callers pass
    // just what belongs under it. The list may be empty, which leaves the heading alone.
    rows.insert(rows.begin(), stepHeading(number, title, detail));
    return view::vstack(HAlign::Leading, 12, std::move(rows)).id(QStringLiteral("step.") + QString::number(number));
}

// Draws one starter as a single button whose face holds the icon, the words and the tick, so a
// click on any of these toggles it. The ticked look (filled symbol, darker fill, accent border)
// comes from the `ticked` argument, not from state kept in the tile.
View tile(const WelcomeModel::Item& item, bool ticked, bool adding, WelcomeModel* model)
{
    const QString id = item.starter.id;
    // The document names its own symbol; one without a text under "icon" gets a plain square, so
    // the tile keeps the same layout.
    const QString symbol = item.app["icon"].stringValue().value_or(QStringLiteral("square"));
    const QString needs = WelcomeView::needsText(item.app);
    const View icon = view::symbol(symbol)
                          .font(Font::system(16))
                          .foreground(Color::accent())
                          .frame({.width = 30, .height = 30})
                          .background(view::roundedRectangle(7).fill(Color::accent().opacity(0.12)));
    // The blurb is held to one line and the needs to two, so the tooltip repeats both in full.
    // Without it, what a card may do could be cut off with no way to read it before ticking the
    // card.
    const View words =
        view::vstack(
            HAlign::Leading, 2,
            {view::text(WelcomeModel::displayName(item.app, id)).font(Design::font(Design::TextStyle::Label)),
             view::text(item.starter.blurb)
                 .font(Design::scaled(TextStyle::Caption))
                 .foreground(Color::secondary())
                 .lineLimit(1),
             view::text(needs).font(Design::scaled(TextStyle::Caption2)).foreground(Color::tertiary()).lineLimit(2)})
            .frame({.maxWidth = view::infinity, .alignment = view::Alignment::leading})
            .help(item.starter.blurb + u'\n' + needs);
    const View tick = view::symbol(ticked ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"))
                          .font(Font::system(16))
                          .foreground(ticked ? Color::accent() : Color::secondary().opacity(0.5));
    // The height is fixed and the content is pinned to the top left, so neighbouring tiles match
    // even when one has a short needs line and the other wraps to two.
    const View face = view::hstack(VAlign::Top, 8, {icon, words, tick})
                          .padding(8)
                          .frame({.height = WelcomeView::tileHeight,
                                  .maxWidth = view::infinity,
                                  .alignment = view::Alignment::topLeading})
                          .background(view::roundedRectangle(10).fill(Color::primary().opacity(ticked ? 0.06 : 0.03)))
                          .overlay(view::roundedRectangle(10).strokeBorder(
                              ticked ? Color::accent().opacity(0.6) : Color::primary().opacity(0.08), 1));
    // The button is disabled from the flag read when the tree was built, while the handler asks
    // the model again at the click. This keeps the ticks unchanged if an add run began after this
    // tile was drawn. The id is copied into the handler because `item` is a reference that doesn't
    // outlive the build.
    return view::button(face,
                        [model, id] {
                            if (model && !model->adding())
                                model->toggle(id);
                        })
        .buttonStyle(view::ButtonStyle::plain())
        .disabled(adding)
        .accessibilityValue(ticked ? QStringLiteral("selected") : QString())
        .accessibilityHint(ticked ? QStringLiteral("Ticked: added with Add Cards") : QStringLiteral("Not ticked"))
        .id(QStringLiteral("starter.") + id);
}

// Two flexible columns, the last row filled out so both keep their width.
View tileGrid(std::vector<View> tiles)
{
    std::vector<view::GridRow> rows;
    // Steps two tiles at a time. With five tiles the rows start at 0, 2 and 4, and in the last row
    // index 5 is past the end, so a spacer with the same width limits takes that cell. No tiles
    // give a grid without rows.
    for (size_t start = 0; start < tiles.size(); start += 2) {
        view::GridRow row;
        row.alignment = VAlign::Top;
        for (size_t i = start; i < start + 2; ++i)
            row.cells.push_back(i < tiles.size()
                                    ? tiles[i].frame({.minWidth = 10, .maxWidth = view::infinity})
                                    : view::spacer(0.0).frame({.minWidth = 10, .maxWidth = view::infinity}));
        rows.push_back(std::move(row));
    }
    return view::grid(std::move(rows), view::Alignment::top, 8, 8).id(QStringLiteral("starters"));
}

// Says where the tiles above came from, in one of two forms: a sentence with the reason when the
// built-in copies are used throughout, or a link to the commit read from GitHub, followed by the
// names of starters that still use a built-in copy. The caller has already dealt with the loading
// state, which has neither a reason nor a commit to show.
View sourceNote(const WelcomeModel& model, const std::vector<WelcomeModel::Item>& items,
                const std::function<void(const QUrl&)>& openLink)
{
    const WelcomeModel::Origin& origin = model.origin();
    const Font small = Design::scaled(TextStyle::Caption2);
    if (origin.kind == WelcomeModel::Origin::Kind::Bundled)
        return view::text(origin.why + QStringLiteral(", so these are the copies built into Merrowby."))
            .font(small)
            .foreground(Color::secondary())
            .fixedSize(false, true)
            .help(origin.detail)
            .id(QStringLiteral("source"));
    // From here on the origin is GitHub, so its commit is the one the link opens and the short
    // form in the label is cut from the same value. The label shows seven characters, the link
    // carries the whole commit.
    const QUrl link = WelcomeView::treeLink(origin.sha);
    std::vector<View> rows{view::button(QStringLiteral("From ") + CardSources::webHost + u'/' + Starters::owner + u'/'
                                            + Starters::repo + QStringLiteral(" (") + WelcomeModel::shortSha(origin.sha)
                                            + u')',
                                        [openLink, link] {
                                            if (openLink)
                                                openLink(link);
                                        })
                               .buttonStyle(view::ButtonStyle::link())
                               .font(small)
                               .id(QStringLiteral("source.link"))};
    QStringList builtIn;
    for (const WelcomeModel::Item& item : items)
        if (!item.fromGitHub)
            if (const std::optional<QString> name = item.app["name"].stringValue())
                builtIn.append(*name);
    // A GitHub load can still leave single starters on their built-in copy, as the choice is made
    // per starter. The second line appears just for that mix; when each item came from GitHub the
    // link stands alone.
    if (std::any_of(items.begin(), items.end(), [](const WelcomeModel::Item& item) { return !item.fromGitHub; }))
        rows.push_back(
            view::text(Formatters::listText(builtIn, QLocale()) + QStringLiteral(": the copy built into Merrowby."))
                .font(small)
                .foreground(Color::secondary())
                .fixedSize(false, true));
    return view::vstack(HAlign::Leading, 2, std::move(rows)).id(QStringLiteral("source"));
}

// A segmented control made of plain buttons, one per entry of AgentSetup::allAgents and in that
// order. A new agent added to that list gets a segment here without a change to this function.
View agentPicker(WelcomeModel* model)
{
    std::vector<View> segments;
    const AgentSetup::Agent chosen = model->agent();
    for (const AgentSetup::Agent agent : AgentSetup::allAgents) {
        // The unpicked segments get a clear fill of the same shape instead of none, so they are
        // built alike and picking one changes just its colour. The picked fill has two values,
        // white and a dark grey, for the light and dark appearance.
        const bool picked = agent == chosen;
        const View face = view::text(AgentSetup::title(agent))
                              .lineLimit(1)
                              .frame({.minWidth = 24, .maxWidth = view::infinity})
                              .padding(view::EdgeInsets{3, 8, 3, 8})
                              .background(view::roundedRectangle(6).fill(
                                  picked ? Color::adaptive({1, 1, 1, 1}, {0.38, 0.38, 0.4, 1}) : Color::clear()));
        segments.push_back(view::button(face, [model, agent] { model->setAgent(agent); })
                               .buttonStyle(view::ButtonStyle::plain())
                               .accessibilityValue(picked ? QStringLiteral("selected") : QString())
                               .id(QStringLiteral("agent.") + AgentSetup::rawValue(agent)));
    }
    return view::hstack(VAlign::Center, 2, std::move(segments))
        .padding(2)
        .background(view::roundedRectangle(8).fill(Color::primary().opacity(0.08)))
        .accessibilityLabel(QStringLiteral("Agent"))
        .id(QStringLiteral("agent"));
}

// Shows the connected state when both the name and the time are known; if either is missing it
// falls back to the waiting text. Both forms carry the same id, so the status is found under one
// name whichever is showing.
View agentStatus(const std::optional<QString>& name, const std::optional<QDateTime>& at)
{
    if (name && at) {
        // Copied out of the optionals because the timeline calls its closure again each second,
        // long after these reference parameters are gone.
        const QString who = *name;
        const QDateTime when = *at;
        // Counts on while it shows.
        return view::timeline(view::Cadence::Second,
                              [who, when](const QDateTime& now) {
                                  // A connection time later than `now`, as after the clock is set
                                  // back, would give a negative count, so it is held at 0.
                                  // Connected at 12:00:00 and drawn at 12:01:30 gives 90 seconds.
                                  // The template argument is spelled out because secsTo returns a
                                  // qint64 and the literal 0 is an int.
                                  const double seconds = std::max<qint64>(0, when.secsTo(now));
                                  return view::hstack(VAlign::Center, 6,
                                                      {view::symbol(QStringLiteral("checkmark.circle.fill")),
                                                       view::text(who + QStringLiteral(" connected ")
                                                                  + Formatters::durationText(seconds, QLocale())
                                                                  + QStringLiteral(" ago"))})
                                      .font(Design::scaled(TextStyle::Callout))
                                      .foreground(Color::hue(view::Hue::Green));
                              })
            .id(QStringLiteral("agent.status"));
    }
    return view::hstack(VAlign::Center, 6,
                        {view::symbol(QStringLiteral("circle.dotted")),
                         view::text(QStringLiteral("Waiting for an agent. Once it's added, start a new session and it "
                                                   "connects by itself."))
                             .fixedSize(false, true)})
        .font(Design::scaled(TextStyle::Caption))
        .foreground(Color::secondary())
        .id(QStringLiteral("agent.status"));
}

// Step 1's line once cards were added: what was added, and "Show Me" for the first of them.
View addedRow(const WelcomeView& self, const WelcomeModel& m)
{
    std::vector<View> row{
        view::hstack(VAlign::Top, 6,
                     {view::symbol(QStringLiteral("checkmark.circle.fill")).foreground(Color::hue(view::Hue::Green)),
                      view::text(QStringLiteral("Added ") + Formatters::listText(m.added(), QLocale()) + menuNote)
                          .fixedSize(false, true)})
            .font(Design::scaled(TextStyle::Callout))
            .id(QStringLiteral("added")),
        view::spacer(0.0)};
    // The sentence uses the names and the button uses the ids, which are separate lists in the
    // model. With no id there is nothing to show, so the button is left out and the sentence
    // stays.
    if (!m.addedIDs().isEmpty()) {
        const QString first = m.addedIDs().first();
        // `done` is called before `showInMenu`, so the window has been told it is finished with
        // before the card is shown. Each is optional and is skipped when not set.
        row.push_back(view::button(QStringLiteral("Show Me"), [self, first] {
                          if (self.done)
                              self.done();
                          if (self.showInMenu)
                              self.showInMenu(first);
                      }).id(QStringLiteral("showMe")));
    }
    return view::hstack(VAlign::Top, 8, std::move(row));
}

// Step 1's offer by where the starters stand: still loading, the tiles to tick with where they
// came from, every one already installed, or why there are none.
void starterOffer(std::vector<View>& cards, const WelcomeView& self, WelcomeModel* m,
                  const std::vector<WelcomeModel::Item>& items, bool adding)
{
    // The cases are tried in order and the first that fits adds its rows. One state adds nothing
    // on purpose: documents are there, no starter is left to offer and some were added in this
    // window. The "Added" line above already tells that story, and "You already have every starter
    // card." would read oddly beside it.
    const WelcomeModel::Origin& origin = m->origin();
    if (origin.kind == WelcomeModel::Origin::Kind::Loading) {
        cards.push_back(view::hstack(VAlign::Center, 8,
                                     {view::spinner(12),
                                      caption(QStringLiteral("Getting the starter cards from ") + CardSources::webHost
                                              + u'/' + Starters::owner + u'/' + Starters::repo + QStringLiteral("…"))})
                            .id(QStringLiteral("loading")));
    } else if (!m->documents().isEmpty() && !items.empty()) {
        // The tick is looked up by starter id in the model's picked set, while the footer counts
        // through ticked() on the same items. Both go back to the same set, so the tiles and the
        // number on the Add button agree.
        std::vector<View> tiles;
        for (const WelcomeModel::Item& item : items)
            tiles.push_back(tile(item, m->picked().contains(item.starter.id), adding, m));
        cards.push_back(tileGrid(std::move(tiles)));
        cards.push_back(sourceNote(*m, items, self.openLink));
    } else if (!m->documents().isEmpty() && m->added().isEmpty()) {
        cards.push_back(caption(QStringLiteral("You already have every starter card.")));
    } else if (m->documents().isEmpty()) {
        // Loading was handled first, so the origin here is either the built-in copies, which bring
        // their own reason and tooltip, or GitHub, which has neither and gets a fixed reason and
        // an empty tooltip.
        const bool bundled = origin.kind == WelcomeModel::Origin::Kind::Bundled;
        const QString why = bundled ? origin.why : QStringLiteral("GitHub couldn't be reached");
        cards.push_back(caption(QStringLiteral("Couldn't get the starter cards: ") + why
                                + QStringLiteral(". Get cards from the Directory in Apps (the + in Merrowby's menu)."))
                            .help(bundled ? origin.detail : QString())
                            .id(QStringLiteral("noStarters")));
    }
}

// Step 1: the starter cards, what was added of them and what couldn't be.
View startersStep(const WelcomeView& self, WelcomeModel* m, const std::vector<WelcomeModel::Item>& items, bool adding)
{
    // Results go above the offer: first what was added, then one red line per failure, then what
    // can still be ticked. After a run in which two of three starters went in, all three parts can
    // show at once.
    std::vector<View> cards;
    if (!m->added().isEmpty())
        cards.push_back(addedRow(self, *m));
    for (const WelcomeModel::Failure& failure : m->failed())
        cards.push_back(view::text(QStringLiteral("Couldn't add ") + failure.name + QStringLiteral(": ") + failure.why)
                            .font(Design::scaled(TextStyle::Caption))
                            .foreground(Color::hue(view::Hue::Red))
                            .fixedSize(false, true));
    starterOffer(cards, self, m, items, adding);
    return step(1, QStringLiteral("Add a few cards to start"),
                QStringLiteral("They live in Merrowby's menu. Each can only do what's written under it. "
                               "Remove any later, or find more in the Directory (the + in the menu)."),
                std::move(cards));
}

// Beside the agent's setup text: "Copy", and for Cursor its install link.
View setupButtons(const WelcomeView& self, WelcomeModel* m, AgentSetup::Agent agent, const QString& setup)
{
    // The model holds at most one copied key at a time, so the key compared here must be the one
    // passed to copy() below, and it must differ from the "prompt" key of the other Copy button.
    // Were they the same, one click would turn both labels to "Copied".
    const bool setupCopied = m->copied() == std::optional<QString>(QStringLiteral("setup"));
    std::vector<View> buttons{view::button(setupCopied ? QStringLiteral("Copied") : QStringLiteral("Copy"), [m, setup] {
                                  m->copy(setup, QStringLiteral("setup"));
                              }).id(QStringLiteral("copySetup"))};
    // The link is built from the same bridge as the setup text. When AgentSetup gives no link for
    // it, the button is left out and copying the text remains the way to set Cursor up.
    if (agent == AgentSetup::Agent::Cursor)
        if (const std::optional<QUrl> cursor = AgentSetup::cursorLink(self.bridge)) {
            const QUrl link = *cursor;
            buttons.push_back(view::button(QStringLiteral("Add to Cursor"), [self, link] {
                                  if (self.openLink)
                                      self.openLink(link);
                              }).id(QStringLiteral("addToCursor")));
        }
    return view::vstack(HAlign::Center, 4, std::move(buttons)).fixedSize();
}

// Step 2: the agent to pick, its setup text to copy, whether one has connected, a first prompt.
View agentStep(const WelcomeView& self, WelcomeModel* m)
{
    // The agent is read once, so the setup text, the hint and the buttons made from it belong to
    // the same choice. The picker reads the model itself, within the same build.
    const AgentSetup::Agent agent = m->agent();
    const QString setup = AgentSetup::text(agent, self.bridge);
    const bool promptCopied = m->copied() == std::optional<QString>(QStringLiteral("prompt"));
    Font code = Font::system(11);
    code.monospaced = true;
    const View buttons = setupButtons(self, m, agent, setup);
    return step(
        2, QStringLiteral("Build any card with your agent"),
        QStringLiteral("Connect Claude Code, Codex, Cursor or another agent, then ask it for the card you want. You "
                       "approve what each new card may do before it runs."),
        {agentPicker(m), caption(AgentSetup::hint(agent)).id(QStringLiteral("agent.hint")),
         view::hstack(VAlign::Top, 8,
                      {view::text(setup)
                           .font(code)
                           .textSelection(true)
                           .fixedSize(false, true)
                           .frame({.maxWidth = view::infinity, .alignment = view::Alignment::leading})
                           .padding(8)
                           .background(view::roundedRectangle(8).fill(Color::primary().opacity(0.05)))
                           .id(QStringLiteral("setup")),
                       buttons}),
         agentStatus(self.agentName, self.agentAt),
         view::hstack(VAlign::Center, 8,
                      {caption(QStringLiteral("Try: “") + AgentSetup::firstPrompt + QStringLiteral("”")),
                       view::spacer(0.0),
                       view::button(promptCopied ? QStringLiteral("Copied") : QStringLiteral("Copy"),
                                    [m] { m->copy(AgentSetup::firstPrompt, QStringLiteral("prompt")); })
                           .controlSize(view::ControlSize::Small)
                           .id(QStringLiteral("copyPrompt"))})});
}

// Step 3: the optional sign-in for other devices, or adding one once signed in.
View devicesStep(const WelcomeView& self)
{
    // This program runs on a computer, not a Mac: the texts say so.
    const View signInButton = self.relayConnected ? view::button(QStringLiteral("Add a Device…"),
                                                                 [self] {
                                                                     // As with "Show Me", this window's `done` goes first
                                                                     // and the settings are opened after it.
                                                                     if (self.done)
                                                                         self.done();
                                                                     if (self.openSettings)
                                                                         self.openSettings();
                                                                 })
                                                        .id(QStringLiteral("addDevice"))
                                                  : view::button(QStringLiteral("Sign In…"), [self] {
                                                        if (self.signIn)
                                                            self.signIn();
                                                    }).id(QStringLiteral("signIn"));
    // There is one button in this step: relayConnected decides whether it offers adding a device
    // or signing in. The spacer before it pushes it to the far end of the row.
    return step(3, QStringLiteral("Your iPhone and other computers (optional)"),
                QStringLiteral("Not needed on this computer. Sign in only to add your iPhone or another "
                               "computer, so your cards can work on them and keep in step."),
                {view::hstack(VAlign::Center, 8, {view::spacer(), signInButton})});
}

// The bar under the steps: the permissions note, then Done, or Done and Add with cards ticked.
View footer(const WelcomeView& self, WelcomeModel* m, const std::vector<WelcomeModel::Item>& items, bool adding)
{
    // Counts the ticked starters among those on offer, not the size of the picked set. A starter
    // that is ticked but already installed is no longer offered, so with three picked and one of
    // them installed the count is 2.
    const int count = int(m->ticked(items).size());
    std::vector<View> row{
        view::symbol(QStringLiteral("lock.shield")).foreground(Color::secondary()),
        // Linux gates none of these itself, so the note names only the program.
        caption(QStringLiteral("Merrowby asks before a card uses your screen, mic, camera, files or a website."))
            .layoutPriority(1),
        view::spacer(8)};
    if (adding)
        row.push_back(view::spinner(12).id(QStringLiteral("adding")));
    // The buttons keep their one line; the note wraps instead.
    const View doneButton = view::button(QStringLiteral("Done"), [self] {
                                if (self.done)
                                    self.done();
                            }).fixedSize();
    // The adding flag keeps the Add button in place during a run, when installed starters leave
    // the offer and the count falls. It is disabled then, so a second run can't be started from
    // it. Return belongs to Add while that button is there and to Done otherwise, so one button at
    // a time has the shortcut.
    if (count > 0 || adding) {
        row.push_back(doneButton.id(QStringLiteral("done")));
        row.push_back(view::button(WelcomeView::addTitle(count),
                                   [m] {
                                       // A QCoro task starts running when it is called and goes on
                                       // when its Task object is dropped, so the handler returns
                                       // at the first wait and the window stays responsive while
                                       // the approval sheets are answered.
                                       QCoro::Task<void> run = m->add();
                                       Q_UNUSED(run); // runs on its own
                                   })
                          .fixedSize()
                          .keyboardShortcut(QStringLiteral("Return"))
                          .disabled(adding)
                          .id(QStringLiteral("add")));
    } else {
        row.push_back(doneButton.keyboardShortcut(QStringLiteral("Return")).id(QStringLiteral("done")));
    }
    return view::vstack(HAlign::Leading, 0,
                        {view::divider(), view::hstack(VAlign::Center, 12, std::move(row))
                                              .padding(view::EdgeInsets{12, 24, 12, 24})
                                              .background(Color::primary().opacity(0.03))});
}

} // namespace

double WelcomeView::contentHeight(std::optional<double> visibleHeight)
{
    if (!visibleHeight)
        return screenlessHeight;
    // Leaves 60 points of the visible height free, then keeps the result between minHeight and
    // 700. A visible height of 900 gives 840, which is cut to 700; 740 gives 680, which stands if
    // minHeight is no larger. std::clamp needs minHeight to be at most 700, so raising it past
    // that means changing the upper limit too.
    return std::clamp(*visibleHeight - 60, minHeight, 700.0);
}

QString WelcomeView::needsText(const JSONValue& document)
{
    // Entries that aren't texts are passed over, and a document whose "permissions" is absent or
    // not an array is treated like one with an empty list. In those cases the tile says "Needs
    // nothing else" instead of leaving a blank line.
    QStringList words;
    if (const JSONArray* permissions = document["permissions"].arrayValue())
        for (const JSONValue& each : *permissions)
            if (const std::optional<QString> text = each.stringValue())
                words.append(Grants::plainWords(*text, Platforms::macos));
    return words.isEmpty() ? QStringLiteral("Needs nothing else") : words.join(QStringLiteral(" · "));
}

QString WelcomeView::addTitle(int count)
{
    // One is the sole count with the singular: 1 gives "Add 1 Card", 3 gives "Add 3 Cards".
    return count == 1 ? QStringLiteral("Add 1 Card")
                      : QStringLiteral("Add ") + QString::number(count) + QStringLiteral(" Cards");
}

QUrl WelcomeView::treeLink(const QString& sha)
{
    QUrl link;
    link.setScheme(QStringLiteral("https"));
    link.setHost(CardSources::webHost);
    // The path must begin with a slash because a host is set; QUrl holds the address invalid
    // otherwise. Setting the parts one by one lets QUrl do the escaping, so the commit is put in
    // as plain text.
    link.setPath(u'/' + Starters::owner + u'/' + Starters::repo + QStringLiteral("/tree/") + sha);
    return link;
}

View WelcomeView::body() const
{
    // The model must be set before this is called, as it is read here without a test. The pointer
    // also goes into the button handlers, so it has to stay valid for as long as the built views
    // can be clicked.
    WelcomeModel* m = model;
    const WelcomeView self = *this;
    // Asked for once and shared by step 1 and the footer, because items() reads the store on each
    // call. Two calls could see different stores, and the Add button would then count cards that
    // have no tile.
    const std::vector<WelcomeModel::Item> items = m->items();
    const bool adding = m->adding();

    const View starters = startersStep(self, m, items, adding);
    const View agents = agentStep(self, m);
    const View devices = devicesStep(self);
    const View content = view::vstack(HAlign::Leading, 16, {header(), starters, agents, devices})
                             .padding(view::EdgeInsets{16, 24, 16, 24})
                             .frame({.maxWidth = view::infinity, .alignment = view::Alignment::leading});
    const View bar = footer(self, m, items, adding);

    // The footer sits outside the scroll view, so Done and Add stay in reach however long the
    // steps get. The scroll view takes the height that is left, while the width is fixed and the
    // height may grow from minHeight.
    return view::vstack(HAlign::Leading, 0,
                        {view::scroll(content, true, false, true)
                             .frame({.maxWidth = view::infinity, .maxHeight = view::infinity})
                             .id(QStringLiteral("content")),
                         bar.id(QStringLiteral("footer"))})
        .frame({.width = width, .minHeight = minHeight, .maxHeight = view::infinity, .alignment = view::Alignment::top})
        .font(Design::scaled(TextStyle::Body));
}

} // namespace merrowby
