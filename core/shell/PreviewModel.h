#pragma once

// The state behind the preview of one JSON file, as it would look installed but with nothing
// installed or run: the file read whole, told apart as an app document or an agent's show_ui
// request, checked by the validator as that kind, and the state, settings and meta its bindings
// read (an app's starting state under the sample file's values). Its cards get contexts whose
// handlers only describe what they would do in the event line; a field's write goes into the
// preview's own state, so the parts bound to it follow. No action, step, source, timer, request
// or store write happens here.
//
// The sample of an app document is the file of the same name in the folder "samples" beside
// it: an object whose "state", "settings" and "meta" objects seed the preview.
//
// Main thread only. Handlers hold the model weakly and do nothing once it is gone.
//
//   std::shared_ptr<PreviewModel> model = PreviewModel::read(path);
//   for (const PreviewModel::Card& card : model->cards())
//       CardView(card.layout, card.footer, std::nullopt, model->context(CardWidth::Narrow), {});

#include "core/base/Observers.h"
#include "core/cards/CardContext.h"
#include "core/catalogue/Issue.h"
#include "core/json/JSONValue.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace merrowby {

class PreviewModel : public std::enable_shared_from_this<PreviewModel> {
public:
    struct Card {
        QString id;                      // the card's "id" text, else "?"
        JSONValue layout;                // null when absent
        std::optional<JSONValue> footer; // none when absent
    };

    inline static const QString firstEvent = QStringLiteral("Click a button: what it would do shows here.");
    // A file larger than this is mapped, not read: the validator refuses it by its size alone.
    static constexpr qint64 readLimit = 4 * 1024 * 1024;

    // Reads the file (and an app document's sample) now. Never fails: an unreadable file reads
    // as no bytes, which the validator reports as it does any input that isn't an app.
    static std::shared_ptr<PreviewModel> read(const QString& path);

    const QString& path() const { return m_path; }
    // The file's content; null when it can't be read, isn't JSON, or is too large to check.
    const JSONValue& document() const { return m_document; }
    bool isShowUI() const { return m_isShowUI; }
    const ValidationResult& validation() const { return m_validation; }
    const JSONObject& state() const { return m_state; }
    const JSONObject& settings() const { return m_settings; }
    const JSONObject& meta() const { return m_meta; }
    // What the last button, submit or link would have done.
    const QString& lastEvent() const { return m_lastEvent; }

    // The cards to draw, in document order: a show_ui request's one card "show_ui", else one
    // per element of the document's "cards".
    std::vector<Card> cards() const;
    // The context of one drawn card at a width, over the current state.
    CardContext context(CardWidth width) const;

    // Told after every change of the state or the event line.
    Subscription observe(std::function<void()> changed) { return m_changed.add(std::move(changed)); }
    // The moment bindings read as now; the current time unless a test sets it.
    std::function<QDateTime()> clock;

    PreviewModel(const PreviewModel&) = delete;
    PreviewModel& operator=(const PreviewModel&) = delete;

private:
    explicit PreviewModel(QString path);
    void setEvent(QString event);
    void write(const QString& key, const QStringList& path, const JSONValue& value);

    QString m_path;
    JSONValue m_document;
    bool m_isShowUI = false;
    ValidationResult m_validation;
    JSONObject m_state;
    JSONObject m_settings;
    JSONObject m_meta;
    QString m_lastEvent = firstEvent;
    Observers<> m_changed;
};

} // namespace merrowby
