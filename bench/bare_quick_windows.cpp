// The yardstick of the idle widget host's and of the shown cards' memory and processor time: a
// bare Qt Quick program with empty windows, drawn by the same software renderer, and nothing
// else. Ten of a small widget's size by default (bench/widgets-idle.sh runs both side by side);
// `bare_quick_windows <count> <width>x<height>` makes others (bench/shown-apps-memory.sh: 20
// windows of a pop-out's size).

#include <QGuiApplication>
#include <QQuickWindow>
#include <QString>

#include <algorithm>
#include <memory>
#include <vector>

int main(int argc, char** argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10;
    int width = 170;
    int height = 170;
    if (argc > 2) {
        const QStringList size = QString::fromLocal8Bit(argv[2]).split(u'x');
        if (size.size() == 2 && size[0].toInt() > 0 && size[1].toInt() > 0) {
            width = size[0].toInt();
            height = size[1].toInt();
        }
    }
    std::vector<std::unique_ptr<QQuickWindow>> windows;
    for (int i = 0; i < count; ++i) {
        auto window = std::make_unique<QQuickWindow>();
        window->setFlags(Qt::Window | Qt::FramelessWindowHint);
        window->setGeometry(24 + (i % 4) * (width + 20), 24 + (i / 4 % 4) * (height + 20), width, height);
        window->show();
        windows.push_back(std::move(window));
    }
    return app.exec();
}
