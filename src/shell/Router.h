#pragma once

#include "RouteTable.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace norvy {

class BackgroundWork;
class Connectivity;
class LocalDb;
class Session;

// The navigation controller: every screen change goes through it and its guard; QML shows
// the screen of currentScreenUrl and nothing else.
class Router : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString currentPath READ currentPath NOTIFY currentChanged)
    Q_PROPERTY(QString currentLocation READ currentLocation NOTIFY currentChanged)
    Q_PROPERTY(QVariantMap currentQuery READ currentQuery NOTIFY currentChanged)
    Q_PROPERTY(QVariantMap params READ params NOTIFY currentChanged)
    Q_PROPERTY(QString currentScreen READ currentScreen NOTIFY currentChanged)
    Q_PROPERTY(QUrl currentScreenUrl READ currentScreenUrl NOTIFY currentChanged)
    Q_PROPERTY(QStringList history READ history NOTIFY currentChanged)

public:
    Router(Session &session, Connectivity &connectivity, LocalDb &db, BackgroundWork &work,
           QObject *parent = nullptr);

    static Router *create(QQmlEngine *, QJSEngine *);

    QString currentPath() const { return m_current.path; }
    QString currentLocation() const { return m_current.toString(); }
    QVariantMap currentQuery() const;
    QVariantMap params() const { return m_params; }
    QString currentScreen() const { return m_screen; }
    QUrl currentScreenUrl() const { return m_screenUrl; }
    QStringList history() const { return m_history; }

    // Fire-and-forget forms for screens; a failure is logged, never thrown.
    Q_INVOKABLE void push(const QString &location);
    Q_INVOKABLE void replace(const QString &location);
    // What the root screen does once shown: hydrate again and go to the start route.
    Q_INVOKABLE void redirectFromRoot();

    QCoro::Task<void> navigate(const QString &location, bool replaceCurrent);
    QCoro::Task<QString> initialRedirect();
    QCoro::Task<void> showRoot();

    // The QML file of a route's screen; a missing file is warned about and shows the
    // placeholder.
    static QUrl screenUrl(const Route &route);

Q_SIGNALS:
    void currentChanged();

private:
    GuardState guardState() const;
    void startNavigation(const QString &location, bool replaceCurrent);

    BackgroundWork &m_work;
    Session &m_session;
    Connectivity &m_connectivity;
    LocalDb &m_db;
    bool m_hydrating = false;
    Location m_current;
    QVariantMap m_params;
    QString m_screen;
    QUrl m_screenUrl;
    QStringList m_history;
};

} // namespace norvy
