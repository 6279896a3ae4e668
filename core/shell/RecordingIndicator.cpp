/*
 * Turns the maps of running recordings into one tray item and a chosen menu entry back into a stop
 * command. A change reported by the sources goes through watch, which defers one refresh; refresh
 * reads both maps and hands them to update, which builds the item anew, keeps it in m_item and
 * gives it to the host. choose looks its index up in m_item, so the kept menu has to match the one
 * last shown. RecordingPill shares no state with the indicator.
 */
#include "core/shell/RecordingIndicator.h"

#include "core/cards/Design.h"
#include "core/view/View.h"

#include <QTimer>

#include <algorithm>

namespace merrowby {

namespace TrayText {

QString markup(const QString& plain)
{
    return plain.toHtmlEscaped();
}

QString menuLabel(const QString& plain)
{
    // QString::replace changes the string in place, so it works on a copy: "my_app" becomes
    // "my__app".
    QString label = plain;
    return label.replace(u'_', QStringLiteral("__"));
}

} // namespace TrayText

RecordingIndicator::RecordingIndicator(RecordingSources& sources, TrayHost& host,
                                       std::function<std::optional<QString>(const QString&)> nameOf,
                                       std::function<void(std::function<void()>)> defer)
    : m_sources(sources),
      m_host(host),
      m_nameOf(std::move(nameOf)),
      m_defer(std::move(defer))
{
    if (!m_defer)
        m_defer = [](std::function<void()> run) { QTimer::singleShot(0, std::move(run)); };
}

void RecordingIndicator::refresh()
{
    update(m_sources.microphone(), m_sources.screen());
}

void RecordingIndicator::update(const RecordingMap& microphone, const RecordingMap& screen)
{
    if (microphone.isEmpty() && screen.isEmpty()) {
        // The host is told to remove only when an item is up, so repeated empty updates reach it
        // once.
        if (m_item)
            m_host.remove();
        m_item.reset();
        return;
    }
    const auto sortedKeys = [](const RecordingMap& map) {
        QStringList keys = map.keys();
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    // An app recording both ways is in both lists, and unique drops only neighbours, so the joined
    // list is sorted again. Microphone a, b and screen b give a, b, b and then a, b: the tooltip
    // names b once, while the menu has an entry for each of its recordings.
    QStringList ids = sortedKeys(microphone) + sortedKeys(screen);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    const auto name = [this](const QString& id) { return m_nameOf ? m_nameOf(id).value_or(id) : id; };

    TrayItem item;
    QStringList names;
    for (const QString& id : ids)
        names << TrayText::markup(name(id));
    item.tooltip = QStringLiteral("Recording: ") + names.join(QStringLiteral(", "));
    // Screen entries come first, each group ordered by app id and not by name. QHash has no fixed
    // order, so unsorted keys could make entries trade places between updates.
    for (const QString& id : sortedKeys(screen))
        item.menu.push_back({TrayText::menuLabel(QStringLiteral("Stop Screen Recording in ") + name(id)), id, true});
    for (const QString& id : sortedKeys(microphone))
        item.menu.push_back({TrayText::menuLabel(QStringLiteral("Stop Recording in ") + name(id)), id, false});
    m_item = item;
    m_host.show(item);
}

void RecordingIndicator::watch()
{
    // Subscribing comes before the first read below, so a change right after that read is still
    // reported. Later calls keep the subscription and only refresh.
    if (!m_watching) {
        // A change only asks for one later refresh, which reads the recordings as they are then.
        m_watching = m_sources.subscribe([this, alive = std::weak_ptr<bool>(m_alive)] {
            // The weak pointer expires with the indicator. It is tested first because m_pending is
            // reached through this, which may be gone by then.
            if (alive.expired() || m_pending)
                return;
            m_pending = true;
            m_defer([this, alive] {
                if (alive.expired())
                    return;
                // Cleared before the refresh, so a change that arrives during it can ask for
                // another.
                m_pending = false;
                refresh();
            });
        });
    }
    refresh();
}

void RecordingIndicator::choose(int index)
{
    if (!m_item || index < 0 || index >= int(m_item->menu.size()))
        return;
    // Copied, because stopping a recording may lead to an update that replaces m_item while the
    // entry is still in use.
    const TrayItem::Entry entry = m_item->menu[size_t(index)];
    if (entry.screen)
        m_sources.stopScreen(entry.app, QStringLiteral("menu"));
    else
        m_sources.cancelMicrophone(entry.app);
}

QString RecordingIndicator::displayName(const QString& id, const JSONValue* document)
{
    if (const JSONValue* name = document ? document->member(QStringLiteral("name")) : nullptr; name && name->isString())
        return *name->stringValue();
    return id;
}

QString RecordingPill::helpText() const
{
    return screen ? QStringLiteral("Recording the screen") : QStringLiteral("Recording from the microphone");
}

QString RecordingPill::elapsedText(const QDateTime& started, const QDateTime& now)
{
    // A start later than now, as after the clock is set back, counts as zero and shows "0:00".
    const qint64 seconds = std::max<qint64>(0, started.secsTo(now));
    // 3723 seconds give h = 1, m = 62 % 60 = 2 and s = 3, shown as "1:02:03"; below an hour the
    // minutes aren't padded.
    const qint64 h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QChar(u'0')).arg(s, 2, 10, QChar(u'0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QChar(u'0'));
}

view::View RecordingPill::body() const
{
    // The timeline's function keeps its own copy of the start, so it doesn't depend on this pill
    // still existing at the next tick.
    const QDateTime start = started;
    const view::Color red = view::Color::hue(view::Hue::Red);
    return view::hstack(view::VAlign::Center, 4,
                        {
                            view::circle().fill(red).frame({.width = 6, .height = 6}),
                            view::text(QStringLiteral("Recording")),
                            view::timeline(view::Cadence::Second,
                                           [start](const QDateTime& now) {
                                               return view::text(elapsedText(start, now)).monospacedDigit();
                                           }),
                        })
        .font(Design::font(Design::TextStyle::Label))
        .foreground(red)
        .lineLimit(1)
        .fixedSize()
        .help(helpText())
        .accessibilityLabel(QStringLiteral("Recording"));
}
} // namespace merrowby
