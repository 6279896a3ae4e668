// Reading pictures as the vision steps do, against the command-line tools on the same file:
// the text of a 1600x1000 screenshot with two columns (yardstick: under 1.5 times the
// `tesseract` command, which loads its model every time, as a process must; the program keeps
// one engine), and the codes of a 1 MP picture with a QR code and an EAN-13 code (under 30 ms,
// and faster than `zbarimg`). Real time; read the medians.

#include "app/capture/CodeReader.h"
#include "app/capture/TextReader.h"
#include "bench/OffscreenApplication.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace merrowby {

namespace {

struct Pictures {
    QTemporaryDir dir;
    QString screenshot = dir.filePath("columns.png");
    QString codes = dir.filePath("codes.png");

    Pictures()
    {
        OffscreenApplication::get();
        QImage shot(1600, 1000, QImage::Format_RGB32);
        shot.fill(Qt::white);
        QPainter painter(&shot);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(22);
        painter.setFont(font);
        painter.setPen(Qt::black);
        const QStringList words{"garden", "window", "morning", "letters", "quiet", "river", "orange", "market"};
        for (int line = 0; line < 28; ++line)
            for (int column = 0; column < 2; ++column) {
                QStringList text;
                for (int word = 0; word < 6; ++word)
                    text.append(words[(line * 3 + word + column * 5) % words.size()]);
                painter.drawText(60 + column * 800, 60 + line * 33, text.join(' '));
            }
        painter.end();
        shot.save(screenshot);

        const QString qr = dir.filePath("qr.png");
        const QString ean = dir.filePath("ean.png");
        QProcess::execute("qrencode", {"-s", "8", "-o", qr, "https://example.com/benchmark/code"});
        QProcess::execute("zint", {"-b", "13", "--scale=4", "-o", ean, "-d", "400638133393"});
        QImage sheet(1000, 1000, QImage::Format_RGB32);
        sheet.fill(Qt::white);
        QPainter codesPainter(&sheet);
        codesPainter.drawImage(100, 100, QImage(qr));
        codesPainter.drawImage(100, 650, QImage(ean));
        codesPainter.end();
        sheet.save(codes);
    }
};

Pictures& pictures()
{
    static Pictures made;
    return made;
}

void tool(benchmark::State& state, const QString& program, const QStringList& args)
{
    for (auto _ : state) {
        QProcess process;
        process.start(program, args);
        process.waitForFinished(-1);
        benchmark::DoNotOptimize(process.readAllStandardOutput());
    }
}

void TextOfATwoColumnScreenshot(benchmark::State& state)
{
    const QString path = pictures().screenshot;
    TextRecognition::pieces(path); // the engine is made once per process, as in the program
    for (auto _ : state)
        benchmark::DoNotOptimize(TextRecognition::readingOrder(TextRecognition::pieces(path)));
}

void TesseractCommand(benchmark::State& state)
{
    tool(state, "tesseract", {pictures().screenshot, "stdout", "-l", "eng"});
}

void CodesOfAMegapixelPicture(benchmark::State& state)
{
    const QString path = pictures().codes;
    for (auto _ : state) {
        QImage picture(path);
        benchmark::DoNotOptimize(CodeReading::codes(CodeReading::find(picture)));
    }
}

void ZbarimgCommand(benchmark::State& state)
{
    tool(state, "zbarimg", {"-q", pictures().codes});
}

} // namespace

BENCHMARK(TextOfATwoColumnScreenshot)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(TesseractCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(CodesOfAMegapixelPicture)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ZbarimgCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace merrowby
