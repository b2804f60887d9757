#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace norvy {

class LocalDb;

// The signed-in state of this machine, read from the settings and kept for the run.
// Every operation changes the fields first, then writes the settings: a failed write leaves
// the fields ahead of the file until the next hydrate().
// Tokens, company id and owner name: a null or empty QString both mean "none".
class Session : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString mode READ mode NOTIFY modeChanged)
    Q_PROPERTY(QString accessToken READ accessToken NOTIFY accessTokenChanged)
    Q_PROPERTY(QString placeToken READ placeToken NOTIFY placeTokenChanged)
    Q_PROPERTY(bool hasAccessToken READ hasAccessToken NOTIFY accessTokenChanged)
    Q_PROPERTY(bool hasPlaceToken READ hasPlaceToken NOTIFY placeTokenChanged)
    Q_PROPERTY(bool onboardingComplete READ onboardingComplete NOTIFY onboardingCompleteChanged)
    Q_PROPERTY(QString companyId READ companyId NOTIFY companyIdChanged)
    Q_PROPERTY(QString ownerName READ ownerName NOTIFY ownerNameChanged)
    Q_PROPERTY(bool hydrated READ hydrated NOTIFY hydratedChanged)

public:
    static inline const QString Unset = QStringLiteral("unset");
    static inline const QString Owner = QStringLiteral("owner");
    static inline const QString Employee = QStringLiteral("employee");

    explicit Session(LocalDb &db, QObject *parent = nullptr);

    // The program's instance, handed to QML; tests build their own.
    static Session *create(QQmlEngine *, QJSEngine *);

    QString mode() const { return m_mode; }
    QString accessToken() const { return m_accessToken; }
    QString placeToken() const { return m_placeToken; }
    bool hasAccessToken() const { return !m_accessToken.isEmpty(); }
    bool hasPlaceToken() const { return !m_placeToken.isEmpty(); }
    bool onboardingComplete() const { return m_onboardingComplete; }
    QString companyId() const { return m_companyId; }
    bool hasCompanyId() const { return !m_companyId.isEmpty(); }
    QString ownerName() const { return m_ownerName; }
    bool hydrated() const { return m_hydrated; }

    // Reads every field from the settings; never fails (a failed read leaves mode "unset").
    QCoro::Task<void> hydrate();
    QCoro::Task<void> setMode(const QString &mode);
    QCoro::Task<void> setTokens(const QString &accessToken, const QString &placeToken);
    QCoro::Task<void> setOnboardingComplete(bool complete);
    QCoro::Task<void> setCompanyId(const QString &companyId);
    QCoro::Task<void> setOwnerMeta(const QString &ownerName);
    // Forgets the owner's credentials; keeps the machine's place link and other settings.
    QCoro::Task<void> logoutOwner();
    // Forgets the place link; keeps the owner's credentials.
    QCoro::Task<void> logoutEmployeePlace();

Q_SIGNALS:
    void modeChanged();
    void accessTokenChanged();
    void placeTokenChanged();
    void onboardingCompleteChanged();
    void companyIdChanged();
    void ownerNameChanged();
    void hydratedChanged();

private:
    void applyMode(const QString &mode);
    void applyAccessToken(const QString &token);
    void applyPlaceToken(const QString &token);
    void applyOnboardingComplete(bool complete);
    void applyCompanyId(const QString &id);
    void applyOwnerName(const QString &name);

    LocalDb &m_db;
    QString m_mode = Unset;
    QString m_accessToken;
    QString m_placeToken;
    bool m_onboardingComplete = false;
    QString m_companyId;
    QString m_ownerName;
    bool m_hydrated = false;
};

} // namespace norvy
