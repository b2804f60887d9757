#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace norvy {

class ActivitySync;
class Connectivity;

// What the sync badge shows, from the connectivity store; and the pushes it starts when it
// is shown, and again when the network comes back while it is shown.
class SyncBadgeModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(QString iconName READ iconName NOTIFY changed)
    // "offline", "pending", "error" or "synced": the view picks its colours.
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY changed)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)

public:
    explicit SyncBadgeModel(QObject *parent = nullptr); // the running program's stores
    SyncBadgeModel(Connectivity &connectivity, ActivitySync &sync, QObject *parent = nullptr);

    QString label() const;
    QString iconName() const;
    QString state() const;
    QString tooltip() const;
    bool shown() const { return m_shown; }
    void setShown(bool shown);

Q_SIGNALS:
    void changed();
    void shownChanged();

private:
    void syncNow();

    Connectivity &m_connectivity;
    ActivitySync &m_sync;
    bool m_shown = false;
};

} // namespace norvy
