// The yardstick of the idle widget host's memory and processor time: a bare Qt Quick program
// with ten empty windows of a small widget's size, drawn by the same software renderer, and
// nothing else. bench/widgets-idle.sh runs both side by side.

#include <QGuiApplication>
#include <QQuickWindow>

#include <memory>
#include <vector>

int main(int argc, char** argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    std::vector<std::unique_ptr<QQuickWindow>> windows;
    for (int i = 0; i < 10; ++i) {
        auto window = std::make_unique<QQuickWindow>();
        window->setFlags(Qt::Window | Qt::FramelessWindowHint);
        window->setGeometry(24 + (i % 4) * 190, 24 + (i / 4) * 190, 170, 170);
        window->show();
        windows.push_back(std::move(window));
    }
    return app.exec();
}
