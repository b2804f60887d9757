#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace norvy {

// The program's icons by what they show, as glyphs of the bundled solid icon font.
class IconSet : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

public:
    static IconSet *create(QQmlEngine *, QJSEngine *) { return new IconSet(); }
    // The glyph of an icon name; empty for an unknown name.
    Q_INVOKABLE static QString glyph(const QString &name);
    static QStringList names();
    static QString fontFamily();
};

} // namespace norvy
