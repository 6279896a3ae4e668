// A card's remote picture served from the app's picture cache: the load (the cache file read,
// its size test, the decode at the card's size, which the decoder's memory cache answers after
// the first time) and the picture drawn in a card offscreen, both in place and as a first draw.
// No network: the cache file is fresh, as it is for an hour after a download.

#include "bench/OffscreenApplication.h"
#include "bench/TaskLoop.h"
#include "core/fetch/RemoteImageLoads.h"
#include "core/grants/GrantRecord.h"
#include "core/grants/Origin.h"
#include "core/network/HTTPSession.h"
#include "core/view/View.h"
#include "ui/view/Offscreen.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace merrowby {

namespace {

// A 1200 by 800 photo-like JPEG, as a card's remote picture usually is.
QByteArray photo()
{
    QImage image(1200, 800, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 1200, 800);
    gradient.setColorAt(0, QColor(40, 120, 180));
    gradient.setColorAt(1, QColor(240, 190, 60));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

struct Cached {
    QTemporaryDir dir;
    QString address = QStringLiteral("https://pictures.example.com/harbour.jpg");
    GrantSubject app{QStringLiteral("bench-pictures"),
                     {QStringLiteral("net:pictures.example.com")},
                     {QStringLiteral("net:pictures.example.com")},
                     std::nullopt,
                     Origin::image()};
    std::shared_ptr<HTTPSession> session = std::make_shared<HTTPSession>();

    Cached()
    {
        QFile file(RemoteImages::cacheFile(dir.path(), address));
        file.open(QIODevice::WriteOnly);
        file.write(photo());
    }
    std::shared_ptr<const RemoteImages::Picture> load() const
    {
        std::optional<RemoteImages::Picture> picture =
            TaskLoop::wait(RemoteImages::picture(address, app, dir.path(), 640, session));
        return picture ? std::make_shared<const RemoteImages::Picture>(std::move(*picture)) : nullptr;
    }
};

// The picture as the image part lays it out: fitted, at most 160 points tall.
view::View card(const std::shared_ptr<const RemoteImages::Picture>& picture)
{
    const view::View shown =
        view::image(view::Image{.resizable = true, .picture = picture, .clip = view::ShapeGeometry::rounded(10)})
            .frame({.maxHeight = 160});
    return view::vstack({view::text(QStringLiteral("Harbour")), shown}).padding(14);
}

// The load alone: the cache file to a decoded picture.
void BM_RemotePictureFromTheCache(benchmark::State& state)
{
    OffscreenApplication::get();
    const Cached cached;
    for (auto _ : state) {
        std::shared_ptr<const RemoteImages::Picture> picture = cached.load();
        if (!picture)
            state.SkipWithError("the cached picture didn't load");
        benchmark::DoNotOptimize(picture);
    }
}
BENCHMARK(BM_RemotePictureFromTheCache)->Unit(benchmark::kMicrosecond);

// The load, then the card redrawn in place with it and one frame rendered.
void BM_RemotePictureFromTheCacheToTheCard(benchmark::State& state)
{
    OffscreenApplication::get();
    const Cached cached;
    ui::OffscreenView view({.width = 420});
    view.setView(card(cached.load()));
    view.grab();
    for (auto _ : state) {
        view.setView(card(cached.load()));
        QImage frame = view.grab();
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_RemotePictureFromTheCacheToTheCard)->Unit(benchmark::kMicrosecond);

// The same into a card drawn for the first time, every item made anew.
void BM_RemotePictureFromTheCacheToANewCard(benchmark::State& state)
{
    OffscreenApplication::get();
    const Cached cached;
    for (auto _ : state) {
        ui::OffscreenView view({.width = 420});
        view.setView(card(cached.load()));
        QImage frame = view.grab();
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_RemotePictureFromTheCacheToANewCard)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace merrowby
