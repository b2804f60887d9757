#pragma once

#include "ActivityJournal.h"
#include "LatestRequest.h"
#include "ReceiptJob.h"
#include "RecordListModel.h"
#include "ScreenModel.h"
#include "WashPricing.h"
#include "rows.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace norvy {

class Connectivity;

// The state of the wash record form, shared by the owner's and the employee's record screens:
// the place's catalogue as lists, the choices made, the amounts that follow from them, and
// the save that writes one pending wash and asks for a push. The form shows no busy state.
class WashRecordForm : public ScreenModel {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool hasPlace READ hasPlace NOTIFY placeChanged)
    // The current place's local id, or null when the form has none.
    Q_PROPERTY(QVariant placeId READ placeIdValue NOTIFY placeChanged)
    Q_PROPERTY(QString plate READ plate WRITE setPlate NOTIFY plateChanged)

    Q_PROPERTY(RecordListModel *services READ services CONSTANT)
    Q_PROPERTY(RecordListModel *extras READ extras CONSTANT)
    Q_PROPERTY(RecordListModel *vehicleTypes READ vehicleTypes CONSTANT)
    Q_PROPERTY(RecordListModel *employees READ employees CONSTANT)
    Q_PROPERTY(RecordListModel *commissionChoices READ commissionChoices CONSTANT)

    Q_PROPERTY(int serviceIndex READ serviceIndex NOTIFY serviceChanged)
    Q_PROPERTY(qint64 serviceId READ serviceId NOTIFY serviceChanged)
    Q_PROPERTY(int vehicleTypeIndex READ vehicleTypeIndex NOTIFY vehicleTypeChanged)
    Q_PROPERTY(qint64 vehicleTypeId READ vehicleTypeId NOTIFY vehicleTypeChanged)
    Q_PROPERTY(int employeeIndex READ employeeIndex NOTIFY employeeChanged)
    Q_PROPERTY(qint64 employeeId READ employeeId NOTIFY employeeChanged)
    Q_PROPERTY(QString employeeName READ employeeName NOTIFY employeeChanged)
    Q_PROPERTY(QString employeeServerId READ employeeServerId NOTIFY employeeChanged)
    Q_PROPERTY(int commissionIndex READ commissionIndex NOTIFY commissionChanged)
    Q_PROPERTY(QString commissionKey READ commissionKey NOTIFY commissionChanged)
    Q_PROPERTY(double commissionPercent READ commissionPercent NOTIFY commissionChanged)
    Q_PROPERTY(
        QString paymentMethod READ paymentMethod WRITE setPaymentMethod NOTIFY paymentMethodChanged)
    // The payment list's row: 0 "Espèces" (cash), 1 "Mobile money" (mobile_money).
    Q_PROPERTY(int paymentIndex READ paymentIndex NOTIFY paymentMethodChanged)

    Q_PROPERTY(qint64 total READ total NOTIFY amountsChanged)
    Q_PROPERTY(qint64 commissionAmount READ commissionAmount NOTIFY amountsChanged)
    Q_PROPERTY(qint64 amountAfterCommission READ amountAfterCommission NOTIFY amountsChanged)
    Q_PROPERTY(QString totalText READ totalText NOTIFY amountsChanged)
    Q_PROPERTY(QString commissionAmountText READ commissionAmountText NOTIFY amountsChanged)
    Q_PROPERTY(
        QString amountAfterCommissionText READ amountAfterCommissionText NOTIFY amountsChanged)

    Q_PROPERTY(bool bannerVisible READ bannerVisible NOTIFY bannerChanged)
    Q_PROPERTY(QString bannerPlate READ bannerPlate NOTIFY bannerChanged)
    Q_PROPERTY(QString bannerPlateLine READ bannerPlateLine NOTIFY bannerChanged)
    // What became of the saved wash: being sent, sent, kept until the network returns, or
    // kept for another try. Never "being sent" while nothing can be sent.
    Q_PROPERTY(QString bannerSyncLine READ bannerSyncLine NOTIFY bannerChanged)

    // The receipt of the last wash this form saved, printed or saved from under the banner.
    Q_PROPERTY(norvy::ReceiptJob *receipt READ receipt CONSTANT)

    Q_PROPERTY(bool canSave READ canSave NOTIFY canSaveChanged)
    // What the journal holds of the typed plate at this place ("3ᵉ visite · dernier lavage le
    // 12 novembre : Complet, 2 500 F CFA"); empty when it holds nothing.
    Q_PROPERTY(QString plateHistory READ plateHistory NOTIFY plateHistoryChanged)
    // "Comme la dernière fois : Berline" while the car's last vehicle type still exists and
    // is not the one picked; empty otherwise.
    Q_PROPERTY(QString historyTypeOffer READ historyTypeOffer NOTIFY plateHistoryChanged)
    Q_PROPERTY(bool hasExtras READ hasExtras NOTIFY placeChanged)
    Q_PROPERTY(bool hasEmployees READ hasEmployees NOTIFY placeChanged)
    Q_PROPERTY(bool hasCommission READ hasCommission NOTIFY commissionChanged)

public:
    static inline const QString Cash = QStringLiteral("cash");
    static inline const QString MobileMoney = QStringLiteral("mobile_money");
    static constexpr int kBannerDelayMs = 4000;

    explicit WashRecordForm(QObject *parent = nullptr); // the running program
    explicit WashRecordForm(AppContext &context, QObject *parent = nullptr);
    ~WashRecordForm() override;

    bool hasPlace() const { return m_placeId.has_value(); }
    std::optional<qint64> placeId() const { return m_placeId; }
    QVariant placeIdValue() const { return m_placeId ? QVariant(*m_placeId) : QVariant(); }
    QString plate() const { return m_plate; }
    void setPlate(const QString &plate);

    RecordListModel *services() const { return m_servicesModel; }
    RecordListModel *extras() const { return m_extrasModel; }
    RecordListModel *vehicleTypes() const { return m_vehicleTypesModel; }
    RecordListModel *employees() const { return m_employeesModel; }
    RecordListModel *commissionChoices() const { return m_commissionModel; }

    int serviceIndex() const { return m_serviceIndex; }
    qint64 serviceId() const;
    int vehicleTypeIndex() const { return m_vehicleTypeIndex + 1; } // row 0 is "—"
    qint64 vehicleTypeId() const;
    int employeeIndex() const { return m_employeeIndex; }
    qint64 employeeId() const;
    QString employeeName() const { return m_employeeName; }
    QString employeeServerId() const { return m_employeeServerId; }
    int commissionIndex() const;
    QString commissionKey() const { return m_commissionKey; }
    double commissionPercent() const;
    QString paymentMethod() const { return m_paymentMethod; }
    void setPaymentMethod(const QString &method);
    int paymentIndex() const { return m_paymentMethod == MobileMoney ? 1 : 0; }

    qint64 total() const { return m_total; }
    qint64 commissionAmount() const { return m_commissionAmount; }
    qint64 amountAfterCommission() const { return m_amountAfterCommission; }
    QString totalText() const;
    QString commissionAmountText() const;
    QString amountAfterCommissionText() const;

    bool bannerVisible() const { return m_bannerVisible; }
    QString bannerPlate() const { return m_bannerPlate; }
    QString bannerPlateLine() const;
    QString bannerSyncLine() const;
    // The catalogue key of that line once the push has returned: whether this wash still
    // waits (none when the queue could not be read: then it is told as kept), and the network.
    static const char *syncKeyAfterPush(const Connectivity &connectivity,
                                        std::optional<bool> waiting);

    ReceiptJob *receipt() const { return m_receipt; }

    bool canSave() const;
    QString plateHistory() const { return m_plateHistory; }
    QString historyTypeOffer() const;
    // The history line of a plate's visits, as of `now`; empty for none.
    static QString plateHistoryLine(const PlateVisits &visits, const QDateTime &now);
    bool hasExtras() const { return !m_extras.isEmpty(); }
    bool hasEmployees() const { return !m_employees.isEmpty(); }
    bool hasCommission() const { return !m_choices.isEmpty(); }

    // How long the banner stays after a save's push has returned (tests shorten it).
    void setBannerDelay(int milliseconds) { m_bannerTimer.setInterval(milliseconds); }

    // The place given by the page frame: a local id, or null / 0 / a negative number for none.
    Q_INVOKABLE void loadPlace(const QVariant &placeId);
    Q_INVOKABLE void chooseService(int row);
    Q_INVOKABLE void chooseVehicleType(int row); // row of the vehicle type list, 0 for "—"
    // Picks the vehicle type of the car's last visit.
    Q_INVOKABLE void takeHistoryVehicleType();
    Q_INVOKABLE void setExtraTicked(int row, bool ticked);
    Q_INVOKABLE void chooseEmployee(int row);
    Q_INVOKABLE void chooseCommission(int row);
    Q_INVOKABLE void choosePayment(int row);
    Q_INVOKABLE void save();

    // The same as coroutines, for the invokables and for tests.
    QCoro::Task<void> loadPlaceNow(const std::optional<qint64> &placeId);
    // The place's catalogue read again (the owner changed it while the form was open): what
    // was picked stays picked and priced as it now stands; a picked service or washer the
    // owner removed is said on the error line and left unpicked.
    QCoro::Task<void> followCatalogueNow();
    // Reads the typed plate's visits; the latest keystroke wins.
    QCoro::Task<void> lookUpPlateNow();
    QCoro::Task<void> saveNow();

Q_SIGNALS:
    void placeChanged();
    void plateChanged();
    void serviceChanged();
    void vehicleTypeChanged();
    void employeeChanged();
    void commissionChanged();
    void paymentMethodChanged();
    void amountsChanged();
    void bannerChanged();
    void canSaveChanged();
    void plateHistoryChanged();

private:
    const Service *currentService() const;
    const VehicleType *currentVehicleType() const;
    // The place's catalogue, or none, with the first service, vehicle type and employee.
    void applyPlace(const std::optional<qint64> &placeId, const QList<Service> &services,
                    const QList<Extra> &extras, const QList<Employee> &employees,
                    const QList<VehicleType> &vehicleTypes);
    void setEmployeeRow(int row);
    // The row of m_vehicleTypes named as the car's last visit, -1 when gone or none.
    int historyTypeRow() const;
    void lookUpPlate();
    void showPlateHistory(const std::optional<PlateVisits> &visits);
    // applyPlace for the same place, then the picks restored by local id; gives the text
    // saying what was picked and is gone, empty when nothing is.
    QString reapplyKeepingPicks(const QList<Service> &services, const QList<Extra> &extras,
                                const QList<Employee> &employees,
                                const QList<VehicleType> &vehicleTypes);
    // The commission list for the service and vehicle type, keeping the key when it is in
    // the new list, else the first entry's.
    void refreshCommissionChoices();
    void recompute();
    void refreshServiceRecords();
    void refreshExtraRecords();
    void setBanner(bool visible, const QString &plate);
    void setBannerSync(const char *key);
    void updateCanSave();
    // Pushes the queue after a save; a failure only leaves the wash queued.
    static QCoro::Task<void> pushAfterSave(AppContext &context);
    // The wash a save writes, at that moment.
    Activity washToRecord(const QDateTime &moment) const;

    std::optional<qint64> m_placeId;
    LatestRequest m_catalogueReads;
    int m_plateLookups = 0;
    std::optional<PlateVisits> m_visits;
    QString m_plateHistory;
    bool m_vehicleTypePicked = false; // by the washer, since the form was last emptied
    QString m_plate;
    QList<Service> m_services;
    QList<Extra> m_extras;
    QList<Employee> m_employees;
    QList<VehicleType> m_vehicleTypes;
    int m_serviceIndex = -1;
    int m_vehicleTypeIndex = -1; // into m_vehicleTypes; -1 for none
    int m_employeeIndex = -1;
    QString m_employeeName;
    QString m_employeeServerId;
    QSet<qint64> m_tickedExtras;
    QList<CommissionChoice> m_choices;
    QString m_commissionKey;
    QString m_paymentMethod = Cash;
    qint64 m_total = 0;
    qint64 m_commissionAmount = 0;
    qint64 m_amountAfterCommission = 0;
    bool m_bannerVisible = false;
    QString m_bannerPlate;
    const char *m_bannerSyncKey = "recordSuccessSync";
    bool m_canSave = false;
    bool m_saving = false;
    int m_saveCount = 0;
    LatestRequest m_loads;
    QTimer m_bannerTimer;

    RecordListModel *m_servicesModel;
    RecordListModel *m_extrasModel;
    RecordListModel *m_vehicleTypesModel;
    RecordListModel *m_employeesModel;
    RecordListModel *m_commissionModel;
    ReceiptJob *m_receipt;
};

} // namespace norvy
