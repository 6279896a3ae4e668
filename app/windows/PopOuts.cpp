/*
 * Reads and writes the pop-outs' choices in an ini settings file. The list of open ids is loaded
 * once, at construction, and served from memory afterwards, while flags, frames, texts and tabs
 * are looked up in the settings at each call. The readers check the stored type first, so a
 * missing or odd value comes back as none and the caller picks the default.
 */
#include "app/windows/PopOuts.h"

#include "app/runtime/RunningApp.h"
#include "core/platform/Platforms.h"
#include "core/shell/PopOut.h"

#include <QSettings>

namespace merrowby {

PopOuts::PopOuts(const QString& settingsPath)
    : m_settings(std::make_unique<QSettings>(settingsPath, QSettings::IniFormat))
{
    // A list of texts only; an ini file keeps a one-item list as a plain text.
    const QVariant stored = m_settings->value(PopOut::openListKey);
    if (stored.typeId() == QMetaType::QStringList || stored.typeId() == QMetaType::QString)
        m_ids = stored.toStringList();
}

// Defined here because QSettings must be a complete type where the unique_ptr deletes it.
PopOuts::~PopOuts() = default;

void PopOuts::setIds(QStringList ids)
{
    if (ids == m_ids)
        return;
    // Changes the list in memory and tells observers; the settings are written by set().
    m_ids = std::move(ids);
    Q_EMIT idsChanged();
}

void PopOuts::set(const QString& id, bool open)
{
    m_ids = PopOut::withOpen(m_ids, id, open);
    // Stored before the signal, so an observer finds memory and settings in agreement.
    m_settings->setValue(PopOut::openListKey, m_ids);
    Q_EMIT idsChanged();
}

std::optional<bool> PopOuts::flag(const QString& key) const
{
    const QVariant value = m_settings->value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // Read back from the ini file a Bool is its text.
    if (value.typeId() == QMetaType::QString) {
        // The match is exact: "True" or "1" reads as none, not as a Bool.
        if (value.toString() == u"true")
            return true;
        if (value.toString() == u"false")
            return false;
    }
    return std::nullopt;
}

void PopOuts::setFlag(const QString& key, bool value)
{
    m_settings->setValue(key, value);
}

std::optional<Rect> PopOuts::frame(const QString& app) const
{
    const std::optional<QString> stored = text(PopOut::frameKey(app));
    if (!stored)
        return std::nullopt;
    const Rect frame = PopOut::readFrame(*stored);
    return frame.width > 0 ? std::optional<Rect>(frame) : std::nullopt;
}

void PopOuts::setFrame(const QString& app, const Rect& frame)
{
    setText(PopOut::frameKey(app), PopOut::frameText(frame));
}

std::optional<QString> PopOuts::text(const QString& key) const
{
    const QVariant value = m_settings->value(key);
    // An ini value with unquoted commas reads back as a list of texts, so it counts as none here.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

void PopOuts::setText(const QString& key, const QString& value)
{
    m_settings->setValue(key, value);
}

std::vector<AppTab> PopOuts::tabs(const RunningApp& app)
{
    return Platforms::tabs(app.document(), Platforms::current());
}

std::optional<QString> PopOuts::tab(const RunningApp& app) const
{
    return PopOut::storedTab(tabs(app), text(PopOut::tabKey(app.id())));
}

} // namespace merrowby
