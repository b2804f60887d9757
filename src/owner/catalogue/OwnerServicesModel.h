#pragma once

#include "LatestRequest.h"
#include "RecordListModel.h"
#include "ScreenModel.h"
#include "ServiceDraft.h"
#include "rows.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace norvy {

// The services and extras of the place chosen in the header. Every change goes to the cloud
// first, then to the local tables, and the lists are read again; one change at a time, and a
// refused change leaves the local tables and the dialog's values as they were.
class OwnerServicesModel : public ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasPlace READ hasPlace NOTIFY placeChanged)
    Q_PROPERTY(QString success READ success NOTIFY successChanged)
    // serviceId, serverId, name, priceText.
    Q_PROPERTY(norvy::RecordListModel *services READ services CONSTANT)
    // extraId, name, price: the editable texts of each extra.
    Q_PROPERTY(norvy::RecordListModel *extras READ extras CONSTANT)
    Q_PROPERTY(QString newExtraName READ newExtraName WRITE setNewExtraName NOTIFY newExtraChanged)
    Q_PROPERTY(
        QString newExtraPrice READ newExtraPrice WRITE setNewExtraPrice NOTIFY newExtraChanged)

    Q_PROPERTY(bool createOpen READ createOpen NOTIFY dialogsChanged)
    Q_PROPERTY(norvy::ServiceDraft *createDraft READ createDraft CONSTANT)
    Q_PROPERTY(bool serviceOpen READ serviceOpen NOTIFY dialogsChanged)
    Q_PROPERTY(bool serviceEditable READ serviceEditable NOTIFY dialogsChanged)
    Q_PROPERTY(norvy::ServiceDraft *serviceDraft READ serviceDraft CONSTANT)
    Q_PROPERTY(bool removalOpen READ removalOpen NOTIFY dialogsChanged)
    Q_PROPERTY(QString removalText READ removalText NOTIFY dialogsChanged)

public:
    explicit OwnerServicesModel(QObject *parent = nullptr); // the running program
    explicit OwnerServicesModel(AppContext &context, QObject *parent = nullptr);

    bool hasPlace() const { return m_place.has_value(); }
    std::optional<qint64> place() const { return m_place; }
    QString success() const { return m_success; }
    RecordListModel *services() const { return m_servicesModel; }
    RecordListModel *extras() const { return m_extrasModel; }
    QString newExtraName() const { return m_newExtraName; }
    void setNewExtraName(const QString &name);
    QString newExtraPrice() const { return m_newExtraPrice; }
    void setNewExtraPrice(const QString &price);

    bool createOpen() const { return m_createOpen; }
    ServiceDraft *createDraft() const { return m_createDraft; }
    bool serviceOpen() const { return m_serviceOpen; }
    bool serviceEditable() const { return m_serviceEditable; }
    ServiceDraft *serviceDraft() const { return m_serviceDraft; }
    bool removalOpen() const { return m_removal.has_value(); }
    QString removalText() const;

    // The frame's placeChange: a local place id, or null.
    Q_INVOKABLE void setPlace(const QVariant &placeId);

    Q_INVOKABLE void openCreate();
    Q_INVOKABLE void closeCreate();
    Q_INVOKABLE void create();
    Q_INVOKABLE void openService(int row, bool editable);
    Q_INVOKABLE void closeService();
    Q_INVOKABLE void saveService();

    Q_INVOKABLE void setExtraName(int row, const QString &name);
    Q_INVOKABLE void setExtraPrice(int row, const QString &price);
    Q_INVOKABLE void saveExtra(int row);
    Q_INVOKABLE void createExtra();

    Q_INVOKABLE void askRemoveService(int row);
    Q_INVOKABLE void askRemoveExtra(int row);
    Q_INVOKABLE void cancelRemoval();
    Q_INVOKABLE void confirmRemoval();

    // The same as coroutines, for the invokables and for tests.
    QCoro::Task<void> loadPlaceNow(const std::optional<qint64> &placeId);
    QCoro::Task<void> createNow();
    QCoro::Task<void> saveServiceNow();
    QCoro::Task<void> saveExtraNow(int row);
    QCoro::Task<void> createExtraNow();
    QCoro::Task<void> removeNow();
    // Another computer's change, followed into the local tables: the lists show it, and an
    // option's name or price typed and not saved stays as typed. An open dialog keeps its own.
    QCoro::Task<void> followCatalogueNow();

Q_SIGNALS:
    void placeChanged();
    void successChanged();
    void newExtraChanged();
    void dialogsChanged();

private:
    struct ExtraRow {
        Extra extra;
        QString name;
        QString price;
    };
    struct Removal {
        bool service = true;
        QString serverId;
    };

    // Reads the place's lists into the screen; throws when a read fails.
    QCoro::Task<void> readLists();
    // keepTyped: an option row whose text differs from its stored values keeps that text.
    void showLists(const std::optional<qint64> &placeId, const QList<Service> &services,
                   const QList<Extra> &extras, const QList<VehicleType> &vehicleTypes,
                   bool keepTyped = false);
    void showExtraRows();
    void setSuccess(const QString &text);
    // A cloud operation starts: both lines are cleared.
    void clearLines();
    void closeRemoval();

    std::optional<qint64> m_place;
    QList<Service> m_services;
    QList<VehicleType> m_vehicleTypes;
    QList<ExtraRow> m_extraRows;
    QString m_newExtraName;
    QString m_newExtraPrice;
    QString m_success;
    bool m_createOpen = false;
    bool m_serviceOpen = false;
    bool m_serviceEditable = false;
    Service m_dialogService;
    std::optional<Removal> m_removal;
    LatestRequest m_loads;
    LatestRequest m_follows;
    RecordListModel *m_servicesModel;
    RecordListModel *m_extrasModel;
    ServiceDraft *m_createDraft;
    ServiceDraft *m_serviceDraft;
};

} // namespace norvy
