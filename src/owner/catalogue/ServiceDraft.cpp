/*
 * Keeps a service form as typed text and converts it both ways: load() turns a stored service into
 * texts and rows, and values() parses them into what is sent, or refuses the whole form at the
 * first bad entry. The row lists are the source; after a change to them showPrices() or
 * showCommissions() rebuilds the records the screen reads. Commission rows point at vehicle types
 * by position, so m_types and the rows have to be replaced together, as clear() does.
 */
#include "ServiceDraft.h"

#include "Francs.h"
#include "JsonText.h"
#include "TextCatalogue.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace norvy {

namespace {

// A stored percent as the field shows it: a plain number, 0 when absent.
QString percentText(const Json &value) {
    // A percent stored as text is shown unchanged, even when it is not a number; values() judges
    // it when the form is read.
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>());
    }
    const std::optional<double> number = jsonNumber(value);
    // Fifteen significant digits keep a decimal as it was written: 0.1 gives 0.1, without the
    // binary tail that seventeen would show.
    return QString::number(number.value_or(0.0), 'g', 15);
}

bool blank(const QString &text) {
    return text.trimmed().isEmpty();
}

} // namespace

ServiceDraft::ServiceDraft(QObject *parent)
    : QObject(parent)
    , m_pricesModel(new RecordListModel(
          {QStringLiteral("vehicleTypeId"), QStringLiteral("name"), QStringLiteral("text")},
          QStringLiteral("vehicleTypeId"), this))
    , m_commissionsModel(new RecordListModel(
          {QStringLiteral("rowId"), QStringLiteral("percent"), QStringLiteral("typeIndex"),
           QStringLiteral("removedType"), QStringLiteral("typeLabel")},
          QStringLiteral("rowId"), this))
    , m_choicesModel(new RecordListModel({QStringLiteral("vehicleTypeId"), QStringLiteral("label")},
                                         QStringLiteral("vehicleTypeId"), this)) {
    // Gives the choices their row for all vehicle types before any service is opened.
    setTypes({});
}

// The signal goes out only on a real change, so a text field bound both ways does not notify
// itself in a loop.
void ServiceDraft::setName(const QString &name) {
    if (name != m_name) {
        m_name = name;
        Q_EMIT nameChanged();
    }
}

void ServiceDraft::setPrice(const QString &price) {
    if (price != m_price) {
        m_price = price;
        Q_EMIT priceChanged();
    }
}

// The choices start with the row for all types, so the type at position i of m_types is choice i +
// 1, the same numbering as CommissionRow::typeIndex. Existing commission rows are not renumbered
// here.
void ServiceDraft::setTypes(const QList<VehicleType> &vehicleTypes) {
    m_types = vehicleTypes;
    QList<QVariantMap> choices{{{QStringLiteral("vehicleTypeId"), qint64(0)},
                                {QStringLiteral("label"), catalogueText("allVehicleTypes")}}};
    for (const VehicleType &type : vehicleTypes) {
        choices.append(
            {{QStringLiteral("vehicleTypeId"), type.id}, {QStringLiteral("label"), type.name}});
    }
    m_choicesModel->setRecords(choices);
}

// m_nextRowId is left running, so the next form's commission rows do not take over the ids of this
// one's.
void ServiceDraft::clear(const QList<VehicleType> &vehicleTypes) {
    setTypes(vehicleTypes);
    setName(QString());
    setPrice(QString());
    m_priceRows.clear();
    for (const VehicleType &type : vehicleTypes) {
        m_priceRows.append({type.id, type.serverId, type.name, QString()});
    }
    m_commissionRows.clear();
    showPrices();
    showCommissions();
}

void ServiceDraft::load(const Service &service, const QList<VehicleType> &vehicleTypes) {
    // Starting from clear() leaves one empty price row per type to fill in below, and no
    // commission row of the previous service.
    clear(vehicleTypes);
    setName(service.name);
    setPrice(QString::number(service.price));

    // Per-type prices: the first usable price stored under each identifier.
    QHash<QString, qint64> stored;
    for (const Json &entry : parseJsonList(service.vehiclePricesJson)) {
        if (!entry.is_object()) {
            continue;
        }
        const QString id = jsonIdText(jsonMember(entry, "vehicleTypeId"));
        const std::optional<double> price = jsonNumber(jsonMember(entry, "price"));
        // An unusable entry does not claim its identifier: for one type with -5, then 3000, then
        // 4000, the first is skipped, 3000 is stored and 4000 is ignored.
        if (!id.isEmpty() && price && *price >= 0 && !stored.contains(id)) {
            stored.insert(id, roundFrancs(*price));
        }
    }
    for (PriceRow &row : m_priceRows) {
        if (!row.serverId.isEmpty() && stored.contains(row.serverId)) {
            row.text = QString::number(stored.value(row.serverId));
        }
    }

    // Commission rows; a list holding anything but options cannot be read.
    const Json options = parseJsonList(service.commissionOptionsJson);
    const bool readable =
        std::all_of(options.begin(), options.end(), [](const Json &o) { return o.is_object(); });
    if (readable) {
        for (const Json &option : options) {
            CommissionRow row;
            row.rowId = m_nextRowId++;
            row.percent = percentText(jsonMember(option, "percent"));
            const QString typeId = jsonIdText(jsonMember(option, "vehicleTypeId"));
            if (!typeId.isEmpty()) {
                const auto found =
                    std::find_if(m_types.cbegin(), m_types.cend(),
                                 [&](const VehicleType &type) { return type.serverId == typeId; });
                if (found == m_types.cend()) {
                    // Never widened nor dropped behind the owner's back: it stays as stored.
                    row.kept = option;
                } else {
                    // A type found at position 2 becomes 3, since 0 is taken by the choice for all
                    // types.
                    row.typeIndex = int(found - m_types.cbegin()) + 1;
                }
            }
            m_commissionRows.append(row);
        }
    }
    showPrices();
    showCommissions();
}

QString ServiceDraft::problem() const {
    return values() ? QString() : catalogueText("ownerInvalidItem");
}

std::optional<ServiceDraft::Values> ServiceDraft::values() const {
    Values values;
    values.name = m_name.trimmed();
    if (values.name.isEmpty()) {
        return std::nullopt;
    }
    const PriceInput price = readPriceInput(m_price);
    if (!price.francs) {
        return std::nullopt;
    }
    values.price = double(*price.francs);
    for (const PriceRow &row : m_priceRows) {
        // The server id is what names the type in the element sent, so a type without one is
        // passed over before its text is parsed.
        if (row.serverId.isEmpty() || blank(row.text)) {
            continue;
        }
        const PriceInput typePrice = readPriceInput(row.text);
        if (!typePrice.francs) {
            return std::nullopt;
        }
        Json element = Json::object();
        element["vehicleTypeId"] = row.serverId.toStdString();
        element["price"] = *typePrice.francs;
        values.vehiclePrices.push_back(element);
    }
    for (const CommissionRow &row : m_commissionRows) {
        // A kept option is sent back exactly as stored, before any parsing, so its percent cannot
        // make the form invalid.
        if (row.kept) {
            values.commissionOptions.push_back(*row.kept);
            continue;
        }
        // A row added and left empty does not block saving.
        if (blank(row.percent)) {
            continue;
        }
        const PercentInput percent = readPercentInput(row.percent);
        if (!percent.percent) {
            return std::nullopt;
        }
        Json element = Json::object();
        element["percent"] = francsJson(*percent.percent);
        // Undoes the offset of load(): typeIndex 3 reads m_types at 2.
        const QString typeServerId =
            row.typeIndex > 0 ? m_types.at(row.typeIndex - 1).serverId : QString();
        if (!typeServerId.isEmpty()) {
            element["vehicleTypeId"] = typeServerId.toStdString();
        }
        values.commissionOptions.push_back(element);
    }
    return values;
}

void ServiceDraft::setTypePrice(int row, const QString &text) {
    if (row < 0 || row >= m_priceRows.size() || m_priceRows.at(row).text == text) {
        return;
    }
    m_priceRows[row].text = text;
    showPrices();
}

// A new row starts with a blank percent and every vehicle type, so values() leaves it out until a
// percent is typed.
void ServiceDraft::addCommission() {
    CommissionRow row;
    row.rowId = m_nextRowId++;
    m_commissionRows.append(row);
    showCommissions();
}

// Kept rows may be removed, though their percent and type cannot be edited.
void ServiceDraft::removeCommission(int row) {
    if (row < 0 || row >= m_commissionRows.size()) {
        return;
    }
    m_commissionRows.removeAt(row);
    showCommissions();
}

void ServiceDraft::setCommissionPercent(int row, const QString &text) {
    if (row < 0 || row >= m_commissionRows.size() || m_commissionRows.at(row).kept ||
        m_commissionRows.at(row).percent == text) {
        return;
    }
    m_commissionRows[row].percent = text;
    showCommissions();
}

void ServiceDraft::chooseCommissionType(int row, int index) {
    // index may equal m_types.size(), because choice 0 comes before the types: with three types, 0
    // to 3 are accepted.
    if (row < 0 || row >= m_commissionRows.size() || m_commissionRows.at(row).kept || index < 0 ||
        index > m_types.size()) {
        return;
    }
    m_commissionRows[row].typeIndex = index;
    showCommissions();
}

void ServiceDraft::showPrices() {
    QList<QVariantMap> records;
    for (const PriceRow &row : std::as_const(m_priceRows)) {
        records.append({{QStringLiteral("vehicleTypeId"), row.typeId},
                        {QStringLiteral("name"), row.name},
                        {QStringLiteral("text"), row.text}});
    }
    m_pricesModel->setRecords(records);
}

void ServiceDraft::showCommissions() {
    QList<QVariantMap> records;
    for (const CommissionRow &row : std::as_const(m_commissionRows)) {
        // kept is tested first: such a row has typeIndex 0 and would otherwise be labelled as
        // applying to every vehicle type.
        const QString label = row.kept            ? catalogueText("removedVehicleType")
                              : row.typeIndex > 0 ? m_types.at(row.typeIndex - 1).name
                                                  : catalogueText("allVehicleTypes");
        records.append({{QStringLiteral("rowId"), row.rowId},
                        {QStringLiteral("percent"), row.percent},
                        {QStringLiteral("typeIndex"), row.typeIndex},
                        {QStringLiteral("removedType"), row.kept.has_value()},
                        {QStringLiteral("typeLabel"), label}});
    }
    m_commissionsModel->setRecords(records);
}

} // namespace norvy
