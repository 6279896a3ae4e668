#include "core/async/OffThread.h"
#include "core/cards/CardEnvironment.h"
#include "core/cards/ImagePart_p.h"
#include "core/network/RemotePicture.h"
#include "core/pictures/Pictures.h"

#include <QCoroTask>
#include <QTimer>

#include <cmath>
#include <limits>
#include <memory>

namespace merrowby {

using namespace view;

namespace {

using RemoteImages::Picture;

// What one picture view holds between draws.
struct PictureState {
    std::shared_ptr<const Picture> picture;
    std::optional<QString> loaded; // the key `picture` was loaded under
    std::optional<QString> failed; // the key of the last load that gave nothing
    bool visible = false;
    std::optional<QString> loading; // the key of the load started last
    quint64 generation = 0;         // moves on to drop what a running load brings
    std::function<void()> redraw;
};

QCoro::Task<void> load(std::weak_ptr<PictureState> weak, quint64 generation, QString key, QString path, int limit,
                       CardContext::PictureCall remote, Pictures::Places where)
{
    std::optional<Picture> result;
    if (PictureView::isRemote(path)) {
        // No loader (a widget's card, a picture of a card): the placeholder stays.
        if (!remote)
            co_return;
        result = co_await remote(path, limit);
    } else {
        co_await offThread([&] { result = Pictures::local(path, where, limit, true); });
    }
    const std::shared_ptr<PictureState> state = weak.lock();
    if (!state || state->generation != generation)
        co_return;
    if (result) {
        state->picture = std::make_shared<const Picture>(std::move(*result));
        state->loaded = key;
        state->failed.reset();
    } else {
        state->picture.reset();
        state->loaded.reset();
        state->failed = key;
    }
    if (state->redraw)
        state->redraw();
}

} // namespace

int PictureView::pixelLimit(double points)
{
    const double pixels = std::trunc(2 * points);
    if (!(pixels >= 1))
        return 1;
    return pixels >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(pixels);
}

bool PictureView::isRemote(const QString& path)
{
    return path.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QString PictureView::loadKey(const QString& path, double points, const CardContext& context)
{
    QString key = QString::number(pixelLimit(points)) + u' ' + path;
    if (!isRemote(path))
        if (const std::optional<double> time = Pictures::version(path, PictureView::places(context)))
            key += u'|' + QString::number(*time, 'f', 6);
    return key;
}

View PictureView::body() const
{
    const PictureView self = *this;
    return build([self](BuildScope& scope) {
        const State<std::shared_ptr<PictureState>> held = scope.stateWith<std::shared_ptr<PictureState>>(
            QStringLiteral("picture"), [] { return std::make_shared<PictureState>(); });
        const std::shared_ptr<PictureState>& state = held.get();
        state->redraw = held.notifier();
        const std::weak_ptr<PictureState> weak = state;
        const Environment& env = scope.environment();
        const int limit = pixelLimit(self.points);
        const QString key = loadKey(self.path, self.points, self.context);
        const bool remote = isRemote(self.path);

        // On screen, each new key gets its load; it starts after this draw, so whatever it
        // brings, even at once, comes as a redraw of its own.
        if (state->visible && state->loading != key) {
            state->loading = key;
            const quint64 generation = ++state->generation;
            QTimer::singleShot(0, [weak, generation, key, self, limit] {
                const std::shared_ptr<PictureState> alive = weak.lock();
                if (alive && alive->generation == generation)
                    // What the app may read is asked here, on the main thread, not by the load.
                    load(weak, generation, key, self.path, limit, self.context.remoteImage,
                         Pictures::settled(self.path, places(self.context)));
            });
        }

        auto shown = [&](std::shared_ptr<const Picture> picture) {
            const bool animates =
                Pictures::animates(state->visible, env.valueOr<bool>(CardEnvironment::reduceMotion, false),
                                   env.valueOr<bool>(CardEnvironment::lowPower, false));
            return self.content(image(Image{.resizable = true,
                                            .contentMode = self.mode,
                                            .picture = std::move(picture),
                                            .animates = animates,
                                            .clip = self.clip}));
        };
        View chosen;
        if (state->loaded == key && state->picture) {
            chosen = shown(state->picture);
        } else if (!remote && state->failed != key) {
            // Until its load ends, a local picture shows its first frame at once.
            if (std::optional<Picture> still = Pictures::local(self.path, places(self.context), limit, false))
                chosen = shown(std::make_shared<const Picture>(std::move(*still)));
            else
                chosen = self.placeholder();
        } else {
            chosen = self.placeholder();
        }
        return zstack({chosen})
            .onAppear([weak] {
                if (const std::shared_ptr<PictureState> s = weak.lock(); s && !s->visible) {
                    s->visible = true;
                    if (s->redraw)
                        s->redraw();
                }
            })
            .onDisappear([weak] {
                const std::shared_ptr<PictureState> s = weak.lock();
                if (!s)
                    return;
                s->visible = false;
                s->loading.reset();
                ++s->generation;
                // An animation's frames are let go; a still stays to show at once on return.
                if (s->picture && s->picture->isAnimated()) {
                    s->picture.reset();
                    s->loaded.reset();
                }
                if (s->redraw)
                    s->redraw();
            });
    });
}

Pictures::Places PictureView::places(const CardContext& context)
{
    return {context.appFolder, context.receivedFolder, context.drawingsFolder, context.keptFolder, context.canRead};
}

} // namespace merrowby
