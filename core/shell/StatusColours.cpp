/*
 * Works out the colours of an app's status and keeps the set of apps drawn plain.
 * StatusColours::of asks that set before choosing colours, so an app in it gets none. The toggle
 * flips an app's membership through PlainStatus::set, which writes the whole list and then tells
 * the subscribers if the set changed.
 */
#include "core/shell/StatusColours.h"

#include "core/cards/Design.h"
#include "core/shell/ThemeStore.h"
#include "core/view/View.h"

#include <QSettings>

#include <algorithm>

namespace merrowby {

namespace {
const QString plainKey = QStringLiteral("plainStatus");
}

std::optional<view::Color> toneColour(const std::optional<QString>& tone)
{
    return Design::tone(tone, std::nullopt);
}

PlainStatus::PlainStatus(QString settingsPath)
    : m_settings(std::make_unique<QSettings>(std::move(settingsPath), QSettings::IniFormat))
{
    const QVariant stored = m_settings->value(plainKey);
    // A single string is stored the same way as a one-element list in the settings file; only
    // lists count.
    if (stored.typeId() == QMetaType::QStringList || stored.typeId() == QMetaType::QVariantList)
        for (const QString& id : stored.toStringList())
            m_ids.insert(id);
}

PlainStatus::~PlainStatus() = default;

PlainStatus& PlainStatus::shared()
{
    // Made on the first call and shared from then on; the language guards this first construction
    // against concurrent callers.
    static PlainStatus plain(userSettingsPath());
    return plain;
}

void PlainStatus::set(const QString& id, bool plain)
{
    // One insert or remove changes the size by one or not at all, so comparing sizes is enough to
    // see a real change.
    const qsizetype before = m_ids.size();
    if (plain)
        m_ids.insert(id);
    else
        m_ids.remove(id);
    // A QSet has no stable order. Sorting makes the same set give the same stored list.
    QStringList sorted(m_ids.begin(), m_ids.end());
    std::sort(sorted.begin(), sorted.end());
    m_settings->setValue(plainKey, sorted);
    // Writes the file now instead of at some later time, and before the subscribers run.
    m_settings->sync();
    if (m_ids.size() != before)
        m_subscribers.notify();
}

Subscription PlainStatus::subscribe(std::function<void()> changed)
{
    return m_subscribers.add(std::move(changed));
}

view::Color StatusColours::colour(const QString& name, const view::Color& accent)
{
    if (name == u"white")
        return view::Color::white();
    if (name == u"black")
        return view::Color::black();
    if (name == u"accent")
        return accent;
    if (name == u"bad")
        return view::Color::hue(view::Hue::Red);
    if (name == u"warn")
        return view::Color::hue(view::Hue::Orange);
    if (name == u"good")
        return view::Color::hue(view::Hue::Green);
    // Reached by names that none of the fixed words above matched; one that isn't a hue either
    // ends as gray instead of failing.
    return view::Color::hue(view::Color::hueNamed(name).value_or(view::Hue::Gray));
}

std::optional<StatusColours> StatusColours::of(const AppFace& app, const PlainStatus& plain, view::ColorScheme scheme)
{
    const std::optional<MenubarStatus> status = app.menubarStatus();
    if (!status || !status->fill || plain.contains(app.id))
        return std::nullopt;
    const view::Color accent = AppLook::accent(app.id, app.document);
    // A fill without a text colour counts as white text, so the accent rule below applies to it
    // too.
    QString text = status->text.value_or(QStringLiteral("white"));
    // With white text, an accent of luminance 0.7 turns it black; with black text, one of 0.5
    // turns it white, and exactly 0.6 gives white. Other text names, and other fills, are left as
    // the app asked.
    if (*status->fill == u"accent" && (text == u"white" || text == u"black"))
        text =
            view::relativeLuminance(accent.resolve(scheme)) > 0.6 ? QStringLiteral("black") : QStringLiteral("white");
    return StatusColours{colour(*status->fill, accent), colour(text, accent)};
}

view::View PlainStatusToggle::body(PlainStatus& plain) const
{
    const std::optional<MenubarStatus> status = app.menubarStatus();
    // The set isn't asked here. An app already drawn plain must keep its switch, or the choice
    // couldn't be undone.
    if (!status || !status->fill)
        return view::empty();
    const bool on = plain.contains(app.id);
    const QString id = app.id;
    // The handler keeps this pointer, so the set must outlive the built view.
    PlainStatus* set = &plain;
    const view::View label =
        view::hstack(view::VAlign::Center, 6,
                     {
                         view::symbol(QStringLiteral("capsule")),
                         view::text(QStringLiteral("Plain Status")),
                         view::spacer(),
                         view::symbol(on ? QStringLiteral("checkmark") : QString()).opacity(on ? 1 : 0),
                     });
    // `on` is fixed when the view is built, so a click asks for the opposite of what was shown.
    // Repeating it from a stale view changes nothing more.
    return view::button(label, [set, id, on] { set->set(id, !on); })
        .buttonStyle(view::ButtonStyle::plain())
        .accessibilityValue(on ? QStringLiteral("on") : QStringLiteral("off"));
}
} // namespace merrowby
