#pragma once

#include "HistoryProgress.h"
#include "ScreenModel.h"
#include "rows.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace norvy {

// The values of the settings overview, from what was read.
// "Aucune donnée" without a place, else "1 lieu" or "N lieux".
QString placeCountText(qsizetype count);
// The non-blank place names, trimmed, joined by " · ".
QString placeNamesLine(const QList<Place> &places);
// The sync line: "En attente", the last error (else "Erreur de synchronisation"), "Synchronisé".
QString syncStatusText(const QString &syncLabelKey, const QString &lastError);
// A name trimmed, or "—" when blank.
QString nameOrDash(const QString &name);
// The company name: "…" while loading with nothing known yet, else the name or "—".
QString companyNameText(bool loading, const std::optional<QString> &name);

// The owner's settings: an overview of the account and of what this machine holds, the
// owner logout and the full reset of the local data.
class OwnerSettingsModel : public ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY valuesChanged)
    Q_PROPERTY(bool offline READ offline NOTIFY offlineChanged)
    Q_PROPERTY(QString ownerName READ ownerName NOTIFY ownerNameChanged)
    Q_PROPERTY(QString companyName READ companyName NOTIFY valuesChanged)
    Q_PROPERTY(bool hasPlaces READ hasPlaces NOTIFY valuesChanged)
    Q_PROPERTY(QString placeCount READ placeCount NOTIFY valuesChanged)
    Q_PROPERTY(QString placeNames READ placeNames NOTIFY valuesChanged)
    Q_PROPERTY(QString washCount READ washCount NOTIFY valuesChanged)
    Q_PROPERTY(QString syncStatus READ syncStatus NOTIFY syncStatusChanged)
    Q_PROPERTY(QString lastSync READ lastSync NOTIFY valuesChanged)
    // Empty when there is none: the line is then not shown.
    Q_PROPERTY(QString lastError READ lastError NOTIFY valuesChanged)
    Q_PROPERTY(bool logoutDialogOpen READ logoutDialogOpen NOTIFY dialogsChanged)
    Q_PROPERTY(bool resetDialogOpen READ resetDialogOpen NOTIFY dialogsChanged)
    // "Recharger le catalogue": usable online with an owner token while no action runs.
    Q_PROPERTY(bool canReload READ canReload NOTIFY canReloadChanged)
    // The history line under the button while the washes arrive; empty otherwise.
    Q_PROPERTY(QString reloadProgress READ reloadProgress NOTIFY reloadChanged)
    Q_PROPERTY(bool reloading READ reloading NOTIFY reloadChanged)
    // The outcome of the last reload, under its button: empty when none.
    Q_PROPERTY(QString reloadSuccess READ reloadSuccess NOTIFY reloadChanged)
    Q_PROPERTY(QString reloadError READ reloadError NOTIFY reloadChanged)

public:
    explicit OwnerSettingsModel(QObject *parent = nullptr); // the running program
    explicit OwnerSettingsModel(AppContext &context, QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    bool offline() const;
    QString ownerName() const;
    QString companyName() const { return companyNameText(m_loading, m_companyName); }
    bool hasPlaces() const { return !m_places.isEmpty(); }
    QString placeCount() const { return placeCountText(m_places.size()); }
    QString placeNames() const { return placeNamesLine(m_places); }
    QString washCount() const;
    QString syncStatus() const;
    QString lastSync() const;
    QString lastError() const { return m_lastError; }
    bool logoutDialogOpen() const { return m_logoutOpen; }
    bool resetDialogOpen() const { return m_resetOpen; }
    bool canReload() const;
    QString reloadProgress() const { return m_history.text(); }
    bool reloading() const { return m_reloading; }
    QString reloadSuccess() const { return m_reloadSuccess; }
    QString reloadError() const { return m_reloadError; }

    // Each time the screen is shown; never shows an error.
    Q_INVOKABLE void load();
    Q_INVOKABLE void openLogout();
    Q_INVOKABLE void cancelLogout();
    Q_INVOKABLE void confirmLogout();
    Q_INVOKABLE void openReset();
    Q_INVOKABLE void cancelReset();
    Q_INVOKABLE void confirmReset();
    // The catalogue and the history of every place again from the cloud, as after a sign-in.
    Q_INVOKABLE void reloadCatalogue();

    QCoro::Task<void> loadNow();
    QCoro::Task<void> logoutNow();
    QCoro::Task<void> resetNow();
    QCoro::Task<void> reloadNow();

Q_SIGNALS:
    void valuesChanged();
    void offlineChanged();
    void ownerNameChanged();
    void syncStatusChanged();
    void dialogsChanged();
    void canReloadChanged();
    void reloadChanged();
    // The places changed: the frame reads them again.
    void catalogueReloaded();

private:
    void setLoading(bool loading);
    void setReloadOutcome(const QString &success, const QString &error);

    bool m_loading = false;
    std::optional<QString> m_companyName;
    QList<Place> m_places;
    QString m_lastSyncAt;
    QString m_lastError;
    qint64 m_washes = 0;
    bool m_logoutOpen = false;
    bool m_resetOpen = false;
    HistoryProgress m_history;
    bool m_reloading = false;
    QString m_reloadSuccess;
    QString m_reloadError;
};

} // namespace norvy
