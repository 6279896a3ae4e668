/*
 * Answers questions about cards and status from the app's document at the time of the call, and
 * keeps only the picture, the tick count and the live flag, which the constructor sets once.
 */
#include "app/runtime/RunningLook.h"

#include "app/runtime/RunningApp.h"
#include "core/platform/Platforms.h"
#include "core/shell/AppLook.h"
#include "core/shell/Notch.h"

namespace merrowby {

RunningLook::RunningLook(RunningApp& app) : m_app(app)
{
    m_liveStatus = MenubarStatus::isLive(app.document()) || NotchCompact::isLive(app.document());
    reloadIcon();
}

void RunningLook::reloadIcon()
{
    QImage icon;
    if (const std::optional<StoreFiles>& store = m_app.store())
        if (std::optional<QByteArray> bytes = store->icon(m_app.id()))
            icon = QImage::fromData(*bytes);
    // The picture starts null, so an app with no stored icon, or with bytes that don't decode,
    // announces nothing at first. An icon that has since gone leaves a null picture, which differs
    // from the old one and is announced.
    if (icon == m_customIcon)
        return;
    m_customIcon = std::move(icon);
    Q_EMIT iconChanged();
}

void RunningLook::advanceStatusTick()
{
    ++m_statusTick;
    Q_EMIT statusTicked();
}

std::optional<JSONValue> RunningLook::card(const std::optional<QString>& id) const
{
    if (const JSONValue* found = AppFace::cardOf(m_app.document(), id))
        return *found;
    return std::nullopt;
}

std::optional<QString> RunningLook::floatingCard() const
{
    // A card named by the menu bar view wins; without a string there, the floating view decides.
    if (std::optional<JSONValue> menubar = MenubarStatus::menubarView(m_app.document()))
        if (std::optional<QString> card = (*menubar)["card"].stringValue())
            return card;
    const JSONValue floating = m_app.document()["views"]["floating"];
    return Platforms::viewCard(floating.isNull() ? nullptr : &floating);
}

std::optional<MenubarStatus> RunningLook::menubarStatus() const
{
    if (!m_app.validation().ok)
        return std::nullopt;
    return MenubarStatus::of(m_app.document(), m_app.environment().scope());
}

} // namespace merrowby
