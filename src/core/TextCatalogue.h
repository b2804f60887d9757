#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace norvy {

// The French texts of the program, built in and read-only, looked up by key.
// In QML: TextCatalogue.text("welcomeTitle").
class TextCatalogue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static QString lookup(const QString &key); // empty, with a warning, for an unknown key
    static bool contains(const QString &key);
    static QStringList keys();

    static TextCatalogue *create(QQmlEngine *, QJSEngine *);
    Q_INVOKABLE QString text(const QString &key) const;
};

// The text of a key, for C++ callers: catalogueText("errorGeneric").
inline QString catalogueText(const char *key) {
    return TextCatalogue::lookup(QString::fromLatin1(key));
}

} // namespace norvy
