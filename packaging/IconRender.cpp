// Build tool: draws the application icon from the logo at each size of the hicolor theme,
// so the installed PNGs always match the logo the window itself shows.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char *argv[]) {
    // Has to come before QGuiApplication, which picks its platform plugin when it is constructed.
    // With offscreen the tool runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    // The program name, logo, folder, icon name and at least one size make five.
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: norvy_icon_render LOGO.svg OUTPUT_DIR ICON_NAME SIZE...\n");
        return 2;
    }
    QSvgRenderer logo(args.at(1));
    if (!logo.isValid()) {
        std::fprintf(stderr, "norvy_icon_render: cannot read %s\n", qPrintable(args.at(1)));
        return 1;
    }
    const QDir output(args.at(2));
    const QString iconName = args.at(3);
    for (qsizetype i = 4; i < args.size(); ++i) {
        bool ok = false;
        const int size = args.at(i).toInt(&ok);
        // Sizes are handled one by one, so 48 followed by 0 writes the 48 icon and then stops with
        // 2.
        if (!ok || size <= 0) {
            std::fprintf(stderr, "norvy_icon_render: bad size %s\n", qPrintable(args.at(i)));
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has uninitialized pixels, which would show wherever the logo draws nothing.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        logo.render(&painter);
        painter.end();
        // Size 48 gives 48x48/apps; mkpath also succeeds when the folder is already there.
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        if (!output.mkpath(folder)
            || !image.save(output.filePath(folder + QLatin1Char('/') + iconName + QStringLiteral(".png")))) {
            std::fprintf(stderr, "norvy_icon_render: cannot write the %dx%d icon\n", size, size);
            return 1;
        }
    }
    return 0;
}
