#include "core/async/OffThread.h"
#include "core/cards/CanvasPart_p.h"
#include "core/cards/Logging.h"
#include "core/expr/Bindings.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QTimer>

#include <mutex>

namespace merrowby {

// One scheduled save: what it captured when it was scheduled, and whether it was called off.
struct CanvasSave {
    Markup::Drawing drawing;
    QString id;
    QString paper;
    std::optional<QString> picture;
    QString folder;
    QString root;
    QStringList path;
    CardContext::WriteCall write;
    std::optional<QString> action;
    CardContext::ActionCall run;
    quint64 generation = 0;
    bool cancelled = false;
    std::unique_ptr<QTimer> wait;
};

namespace {

// The saves of one canvas's files (its folder and id), whichever editor asked: one runs at a
// time, and one that waited while a newer one began writes nothing, so older marks never land
// over newer ones when two windows show the same canvas.
struct SaveLine {
    std::mutex running;
    quint64 issued = 0; // the ticket of the save begun last; read and written under `tickets`
};

QMutex tickets;

std::shared_ptr<SaveLine> lineOf(const QString& key)
{
    static QHash<QString, std::shared_ptr<SaveLine>> lines;
    const QMutexLocker lock(&tickets);
    std::shared_ptr<SaveLine>& line = lines[key];
    if (!line)
        line = std::make_shared<SaveLine>();
    return line;
}

QCoro::Task<void> runSave(std::weak_ptr<CanvasEditor> weak, std::shared_ptr<CanvasSave> save)
{
    const std::shared_ptr<SaveLine> line = lineOf(save->folder + u'\n' + save->id);
    quint64 ticket = 0;
    {
        const QMutexLocker lock(&tickets);
        ticket = ++line->issued;
    }
    std::optional<JSONValue> value;
    std::optional<Markup::Drawing> saved;
    // The detached save owns copies of everything it needs; the editor may be gone when it ends.
    co_await offThread([&] {
        const std::lock_guard<std::mutex> one(line->running);
        {
            const QMutexLocker lock(&tickets);
            if (line->issued != ticket)
                return; // a newer save of these files has begun
        }
        try {
            auto [written, drawn] = Markup::save(save->drawing, save->id, save->paper, save->picture, save->folder,
                                                 QDateTime::currentDateTime());
            value = std::move(written);
            saved = std::move(drawn);
        } catch (const std::exception& failure) {
            qCInfo(lcCards) << "A drawing wasn't saved:" << failure.what();
        }
    });
    const std::shared_ptr<CanvasEditor> editor = weak.lock();
    if (!editor || !value || save->cancelled || editor->generation != save->generation)
        co_return;
    const JSONObject* object = value->objectValue();
    editor->savedAt = object ? object->value(QStringLiteral("at")).numberValue() : std::nullopt;
    if (editor->drawing && editor->drawing->source == saved->source)
        editor->drawing->picture = saved->picture;
    if (save->write)
        save->write(save->root, save->path, *value);
    if (save->action && save->run)
        save->run(*save->action, JSONObject{{QStringLiteral("value"), *value}});
}

} // namespace

void CanvasEditor::scheduleSave()
{
    if (saving) {
        saving->cancelled = true;
        if (saving->wait)
            saving->wait->stop();
    }
    const std::optional<QString> text = part.value(QStringLiteral("bind")).stringValue();
    const std::shared_ptr<const Expression> parsed = text ? Bindings::parsedOnce(*text) : nullptr;
    const Binding* binding = parsed ? parsed->bindingValue() : nullptr;
    if (!context.drawingsFolder || !binding || !drawing)
        return;
    auto save = std::make_shared<CanvasSave>();
    save->drawing = *drawing;
    save->id = part.value(QStringLiteral("canvas")).stringValue().value_or(QStringLiteral("canvas"));
    const CanvasBackdrop shown = backdrop();
    save->paper = shown.paper;
    save->picture = savablePicture(shown);
    save->folder = *context.drawingsFolder;
    save->root = binding->root;
    save->path = binding->path;
    save->write = context.onWrite;
    save->action = part.value(QStringLiteral("on_change")).stringValue();
    save->run = context.onChange ? context.onChange : context.onAction;
    save->generation = generation;
    save->wait = std::make_unique<QTimer>();
    save->wait->setSingleShot(true);
    save->wait->setInterval(saveDelayMs);
    QObject::connect(save->wait.get(), &QTimer::timeout,
                     [weak = weak_from_this(), held = std::weak_ptr<CanvasSave>(save)] {
                         const std::shared_ptr<CanvasSave> save = held.lock();
                         const std::shared_ptr<CanvasEditor> editor = weak.lock();
                         if (!save || !editor || save->cancelled || editor->generation != save->generation)
                             return;
                         runSave(weak, save);
                     });
    save->wait->start();
    saving = std::move(save);
}

void CanvasEditor::resetHistory()
{
    if (saving) {
        saving->cancelled = true;
        if (saving->wait)
            saving->wait->stop();
        saving.reset();
    }
    ++generation;
    current.reset();
    beforeErasing.reset();
    undoStack.clear();
    redoStack.clear();
}

} // namespace merrowby
