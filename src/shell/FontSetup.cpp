/*
 * Fills the application font database, then copies the current default font, changes its families
 * and size and sets it back, so the other attributes of the default survive.
 */
#include "FontSetup.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>

namespace norvy {

void applyInterfaceFonts() {
    const QDir fonts(QStringLiteral(":/Norvy/shell/resources/fonts"));
    for (const QString &file : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files)) {
        QFontDatabase::addApplicationFont(fonts.filePath(file));
    }
    const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    QFont font = QGuiApplication::font();
    font.setFamilies({QStringLiteral("Circular Std"), system, QStringLiteral("Roboto"),
                      QStringLiteral("sans-serif")});
    // Sizing in pixels replaces the copied font's point size.
    font.setPixelSize(16);
    QGuiApplication::setFont(font);
}

} // namespace norvy
