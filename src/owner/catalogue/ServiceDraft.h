#pragma once

#include "Payloads.h"
#include "RecordListModel.h"
#include "rows.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace norvy {

// A service as typed in the create, view and edit dialogs: name, base price, one price text
// per vehicle type of the place and the commission rows. The vehicle types are those of the
// place when the dialog was opened.
class ServiceDraft : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Drafts belong to the services screen.")
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString price READ price WRITE setPrice NOTIFY priceChanged)
    // One row per vehicle type: vehicleTypeId (local), name, text.
    Q_PROPERTY(norvy::RecordListModel *prices READ prices CONSTANT)
    // One row per commission: rowId, percent, typeIndex (into vehicleTypeChoices), removedType
    // (a stored option for a vehicle type no longer at the place: read-only), typeLabel.
    Q_PROPERTY(norvy::RecordListModel *commissions READ commissions CONSTANT)
    // "Tous types" first, then the place's vehicle types: vehicleTypeId (0 for all), label.
    Q_PROPERTY(norvy::RecordListModel *vehicleTypeChoices READ vehicleTypeChoices CONSTANT)

public:
    // What a valid draft sends: prices and percents exactly as parsed.
    struct Values {
        QString name;
        double price = 0;
        Json vehiclePrices = Json::array();
        Json commissionOptions = Json::array();
    };

    explicit ServiceDraft(QObject *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);
    QString price() const { return m_price; }
    void setPrice(const QString &price);
    RecordListModel *prices() const { return m_pricesModel; }
    RecordListModel *commissions() const { return m_commissionsModel; }
    RecordListModel *vehicleTypeChoices() const { return m_choicesModel; }

    // Empty fields, one empty price per vehicle type, no commission rows.
    void clear(const QList<VehicleType> &vehicleTypes);
    // The service's values: the base price as a plain integer, the stored per-type prices of
    // the place's vehicle types, one row per stored commission option.
    void load(const Service &service, const QList<VehicleType> &vehicleTypes);

    // The values to send, or none when the name is blank or a price or percent is invalid
    // (a percent above 100 included). Blank per-type prices and percents are left out.
    std::optional<Values> values() const;
    // The line shown when values() gives none, whatever was refused (the owner sees the whole
    // form at once); empty otherwise.
    QString problem() const;

    Q_INVOKABLE void setTypePrice(int row, const QString &text);
    Q_INVOKABLE void addCommission();
    Q_INVOKABLE void removeCommission(int row);
    Q_INVOKABLE void setCommissionPercent(int row, const QString &text);
    // index: a row of vehicleTypeChoices, 0 for every vehicle type.
    Q_INVOKABLE void chooseCommissionType(int row, int index);

Q_SIGNALS:
    void nameChanged();
    void priceChanged();

private:
    struct PriceRow {
        qint64 typeId = 0;
        QString serverId;
        QString name;
        QString text;
    };
    struct CommissionRow {
        int rowId = 0;
        QString percent;
        int typeIndex = 0; // into m_types + 1; 0 for every vehicle type
        // A stored option naming a vehicle type no longer at the place, kept as stored.
        std::optional<Json> kept;
    };

    void setTypes(const QList<VehicleType> &vehicleTypes);
    void showPrices();
    void showCommissions();

    QString m_name;
    QString m_price;
    QList<VehicleType> m_types;
    QList<PriceRow> m_priceRows;
    QList<CommissionRow> m_commissionRows;
    int m_nextRowId = 1;
    RecordListModel *m_pricesModel;
    RecordListModel *m_commissionsModel;
    RecordListModel *m_choicesModel;
};

} // namespace norvy
