#pragma once

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace norvy {

class LocalDb;

// What the opening of a long journal written by an older build left to do after the window
// appeared: the figures' indexes. `preparing` holds while they are built, for the line every
// workspace screen shows until the figures are ready.
class JournalUpkeep : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool preparing READ preparing NOTIFY preparingChanged)

public:
    explicit JournalUpkeep(LocalDb &db, QObject *parent = nullptr);

    // The program's instance, handed to QML; tests build their own.
    static JournalUpkeep *create(QQmlEngine *, QJSEngine *);

    bool preparing() const { return m_preparing; }

    // After the opening, before the window: whether there is work left (preparing from now).
    bool takeOpening();
    // The work left, then preparing ends. Never fails: a failure is logged and the next start
    // tries again; every read works meanwhile, only slower.
    QCoro::Task<void> run();

Q_SIGNALS:
    void preparingChanged();

private:
    void setPreparing(bool value);

    LocalDb &m_db;
    bool m_preparing = false;
};

} // namespace norvy
