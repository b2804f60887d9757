#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace norvy {

// Whether the machine has a network connection, and the sync state the engine set last.
// Memory only: a run starts "synced" with no error.
class Connectivity : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool online READ online NOTIFY onlineChanged)
    Q_PROPERTY(QString syncState READ syncState NOTIFY syncStateChanged)
    Q_PROPERTY(QString lastSyncError READ lastSyncError NOTIFY syncStateChanged)
    Q_PROPERTY(QString syncLabelKey READ syncLabelKey NOTIFY syncStateChanged)

public:
    static inline const QString Synced = QStringLiteral("synced");
    static inline const QString Pending = QStringLiteral("pending");
    static inline const QString Failed = QStringLiteral("error");

    explicit Connectivity(bool online = true, QObject *parent = nullptr);

    static Connectivity *create(QQmlEngine *, QJSEngine *);

    bool online() const { return m_online; }
    QString syncState() const { return m_syncState; }
    QString lastSyncError() const { return m_lastSyncError; }
    // "pending" and "error" as they are, anything else "synced".
    QString syncLabelKey() const;

    void setOnline(bool online);
    void setSyncState(const QString &state, const QString &error = QString());

Q_SIGNALS:
    void onlineChanged();
    void syncStateChanged();

private:
    bool m_online;
    QString m_syncState = Synced;
    QString m_lastSyncError;
};

// Feeds a Connectivity from the operating system's reachability report; when no backend
// can be loaded the machine is taken as online (the cloud calls then tell the truth).
class SystemNetworkState : public QObject {
    Q_OBJECT

public:
    explicit SystemNetworkState(Connectivity &connectivity, QObject *parent = nullptr);
    static bool currentlyOnline();
};

} // namespace norvy
