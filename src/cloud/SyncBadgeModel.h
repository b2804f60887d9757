#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace norvy {

class ActivitySync;
class Connectivity;
class WashRefresh;

// What the sync badge shows, from the connectivity store and the background refresh: a
// station whose code was changed says so, a cloud that does not answer the refresh says so,
// and the tooltip tells when the figures were last brought up to date, and that updates come
// live while the live channel is up. And the pushes it starts when it is shown, and again when
// the network comes back while it is shown.
class SyncBadgeModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(QString iconName READ iconName NOTIFY changed)
    // "offline", "refused", "unreachable", "pending", "error" or "synced": the view picks its
    // colours.
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY changed)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)

public:
    explicit SyncBadgeModel(QObject *parent = nullptr); // the running program's stores
    SyncBadgeModel(Connectivity &connectivity, ActivitySync &sync, WashRefresh &refresh,
                   QObject *parent = nullptr);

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
    WashRefresh &m_refresh;
    bool m_shown = false;
};

} // namespace norvy
