// An empty Qt Quick window in the Material style: the floor under which no Qt Quick program
// starts or idles on this machine. Prints "first frame" once its first frame is on screen
// and runs until it is ended.
#include <cstdio>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow {
    width: 820
    height: 680
    visible: true
    Label { anchors.centerIn: parent; text: "Wendaro" }
}
)");
    if (engine.rootObjects().isEmpty())
        return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [] {
            std::puts("first frame");
            std::fflush(stdout);
        },
        Qt::SingleShotConnection);
    return app.exec();
}
