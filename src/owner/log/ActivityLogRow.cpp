#include "ActivityLogRow.h"

#include "Formatting.h"
#include "JsonText.h"
#include "TextCatalogue.h"

namespace norvy {

namespace {

// The text a name of the stored extras reads as: a text as it is, a number in digits, a
// truth value in words; nothing for a missing or null name, or a list or object.
QString nameText(const nlohmann::ordered_json &extra) {
    if (!extra.is_object()) {
        return {};
    }
    const auto name = extra.find("name");
    if (name == extra.end()) {
        return {};
    }
    if (name->is_string()) {
        return QString::fromStdString(name->get<std::string>());
    }
    if (name->is_number() || name->is_boolean()) {
        return QString::fromStdString(name->dump());
    }
    return {};
}

// Floor of a / b for b > 0, whatever the sign of a.
qint64 floorDiv(qint64 a, qint64 b) {
    const qint64 q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

} // namespace

ActivityLogRow::SyncLook ActivityLogRow::syncLookFor(const QString &syncStatus) {
    if (syncStatus == QStringLiteral("synced")) {
        return {catalogueText("syncSynced"), QStringLiteral("check-circle"),
                QStringLiteral("synced")};
    }
    if (syncStatus == QStringLiteral("pending")) {
        return {catalogueText("syncPending"), QStringLiteral("clock"), QStringLiteral("danger")};
    }
    if (syncStatus == QStringLiteral("error")) {
        return {catalogueText("syncError"), QStringLiteral("warning"), QStringLiteral("danger")};
    }
    return {syncStatus, QStringLiteral("warning"), QStringLiteral("plain")};
}

QString ActivityLogRow::paymentLabelFor(const QString &method) {
    if (method == QStringLiteral("cash")) {
        return catalogueText("paymentCash");
    }
    if (method == QStringLiteral("mobile_money")) {
        return catalogueText("paymentMobile");
    }
    return method;
}

QString ActivityLogRow::extrasTextFor(const QString &extrasJson) {
    // parseJsonList reads anything but a valid JSON array as the empty list.
    const nlohmann::ordered_json extras = parseJsonList(extrasJson);
    QStringList names;
    for (const auto &extra : extras) {
        names << nameText(extra);
    }
    return names.join(QStringLiteral(", "));
}

double ActivityLogRow::commissionShare(qint64 amount, qint64 commission) {
    if (amount <= 0 || commission == 0) {
        return 0;
    }
    // Tenths of a percent, rounded half upwards on exact integers (no binary fractions).
    const qint64 tenths = floorDiv(2 * commission * 1000 + amount, 2 * amount);
    return double(tenths) / 10.0;
}

QString ActivityLogRow::commissionPercent(qint64 amount, qint64 commission) {
    return formatPercent(commissionShare(amount, commission));
}

ActivityLogRow ActivityLogRow::from(const Activity &a) {
    ActivityLogRow row;
    row.id = a.id;
    row.plate = a.plate;
    row.amountText = formatMoney(double(a.amount));
    row.commissionText = catalogueText("commissions") + QStringLiteral(": ") +
                         formatMoney(double(a.commissionAmount)) + QStringLiteral(" (") +
                         commissionPercent(a.amount, a.commissionAmount) + QLatin1Char(')');
    row.netText = catalogueText("netAfterCommission") + QStringLiteral(": ") +
                  formatMoney(double(a.amountAfterCommission));
    row.timeText = formatLogTimestamp(a.performedAt);
    row.serviceName = a.serviceName;
    row.vehicleType = a.vehicleType;
    row.employeeName = a.employeeName;
    row.paymentLabel = paymentLabelFor(a.paymentMethod);
    row.extrasText = extrasTextFor(a.extrasJson);
    const SyncLook look = syncLookFor(a.syncStatus);
    row.statusText = look.text;
    row.statusIcon = look.icon;
    row.statusTone = look.tone;
    row.dayKey = a.performedAt.left(10);
    // The amount itself is not searched: its digits find a wash only through these.
    row.searched = {a.plate.toLower(),
                    a.serviceName.toLower(),
                    a.employeeName.toLower(),
                    QString::number(a.commissionAmount),
                    QString::number(a.amountAfterCommission),
                    a.paymentMethod.toLower(),
                    row.paymentLabel.toLower(),
                    row.extrasText.toLower(),
                    a.vehicleType.toLower()};
    return row;
}

bool ActivityLogRow::matches(const QString &needle) const {
    if (needle.isEmpty()) {
        return true;
    }
    for (const QString &text : searched) {
        if (text.contains(needle)) {
            return true;
        }
    }
    return false;
}

} // namespace norvy
