#pragma once

#include <QColor>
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
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor foreground READ foreground NOTIFY changed)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY changed)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)

public:
    explicit SyncBadgeModel(QObject *parent = nullptr); // the program's stores
    SyncBadgeModel(Connectivity &connectivity, ActivitySync *sync, QObject *parent = nullptr);

    static void setProgramSync(ActivitySync *sync);

    QString label() const;
    QString iconName() const;
    QColor background() const;
    QColor foreground() const;
    QString tooltip() const;
    bool shown() const { return m_shown; }
    void setShown(bool shown);

Q_SIGNALS:
    void changed();
    void shownChanged();

private:
    void syncNow();

    Connectivity &m_connectivity;
    ActivitySync *m_sync;
    bool m_shown = false;
};

} // namespace norvy
