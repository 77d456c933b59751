// Renders a drawing to a square PNG of the given size: render_app_icon IN.svg SIZE OUT.png
#include <cstdio>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

// Loads the SVG, paints it into an in-memory square image and saves that, ending with 2 for a bad
// command line and 1 when reading or writing fails.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool sizeOk = false;
    const int size = args.size() == 4 ? args.at(2).toInt(&sizeOk) : 0;
    if (!sizeOk || size <= 0) {
        std::fprintf(stderr, "usage: render_app_icon IN.svg SIZE OUT.png\n");
        return 2;
    }
    QSvgRenderer renderer(args.at(1));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "render_app_icon: cannot read %s\n", qPrintable(args.at(1)));
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage starts with undefined pixels, so whatever the drawing leaves bare would
    // otherwise come out as garbage.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The target is always square, so a drawing of other proportions is stretched to fill it under
    // the renderer's default aspect mode.
    renderer.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    QDir().mkpath(QFileInfo(args.at(3)).absolutePath());
    if (!image.save(args.at(3), "PNG")) {
        std::fprintf(stderr, "render_app_icon: cannot write %s\n", qPrintable(args.at(3)));
        return 1;
    }
    return 0;
}
