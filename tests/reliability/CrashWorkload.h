#pragma once

#include "rows.h"

#include <QDateTime>
#include <QStringList>

#include <optional>

// What the crash worker writes and what its checks expect: every column of wash number n is
// derived from n, so a check rebuilds what a saved or pulled wash must hold.
namespace norvy::test {

inline QString crashClientId(int n) {
    return QStringLiteral("crash-%1").arg(n, 6, 10, QLatin1Char('0'));
}

// The number of a crash wash's client id; none for any other text.
inline std::optional<int> crashNumber(const QString &clientId) {
    static const QString prefix = QStringLiteral("crash-");
    if (!clientId.startsWith(prefix) || clientId.size() != prefix.size() + 6) {
        return std::nullopt;
    }
    bool ok = false;
    const int n = clientId.mid(prefix.size()).toInt(&ok);
    return ok && n > 0 ? std::optional<int>(n) : std::nullopt;
}

inline QString crashInstant(int n, int extraSeconds) {
    const QDateTime base =
        QDateTime::fromString(QStringLiteral("2025-03-01T08:00:00.000Z"), Qt::ISODateWithMs);
    return base.addSecs(qint64(n) * 37 + extraSeconds)
        .toUTC()
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

// Optional texts vary between NULL and set; names carry accents and symbols so that a text
// cut short or badly encoded shows.
inline Activity crashWash(qint64 placeId, int n) {
    Activity a;
    a.placeId = placeId;
    a.clientLocalId = crashClientId(n);
    a.plate = QStringLiteral("AB-%1-CR").arg(n);
    if (n % 3 == 1) {
        a.vehicleType = QStringLiteral("Berline");
    } else if (n % 3 == 2) {
        a.vehicleType = QStringLiteral("4×4 – grand gabarit");
    }
    a.serviceName = n % 2 ? QStringLiteral("Lavage complet") : QStringLiteral("Lavage intérieur ✓");
    a.servicePrice = 1000 + (n % 7) * 500;
    const qint64 extra = 100 * (n % 4);
    a.extrasJson = extra ? QStringLiteral(R"([{"name":"Cire été","price":%1}])").arg(extra)
                         : QStringLiteral("[]");
    a.amount = a.servicePrice + extra;
    if (n % 5 != 0) {
        a.commissionLabel = QStringLiteral("Commission 10 %");
        a.commissionAmount = a.amount / 10;
    }
    a.amountAfterCommission = a.amount - a.commissionAmount;
    a.paymentMethod = n % 2 ? QStringLiteral("cash") : QStringLiteral("mobile_money");
    a.employeeName =
        n % 3 ? QStringLiteral("Koffi Ahouansou") : QStringLiteral("Adjoa Mensah-Dossou");
    if (n % 2 == 0) {
        a.employeeServerId = QStringLiteral("emp-%1").arg(n % 9);
    }
    a.performedAt = crashInstant(n, 0);
    a.clientUpdatedAt = crashInstant(n, 5);
    return a;
}

// The columns of `actual` that differ from what was written for `expected` (the recorded
// content only: id, server id and status are the caller's to check).
inline QStringList crashDifferences(const Activity &expected, const Activity &actual) {
    QStringList out;
    auto text = [&out](const char *name, const QString &want, const QString &got) {
        if (want != got || want.isNull() != got.isNull()) {
            out.append(QStringLiteral("%1: '%2' instead of '%3'")
                           .arg(QLatin1String(name), got.isNull() ? QStringLiteral("NULL") : got,
                                want.isNull() ? QStringLiteral("NULL") : want));
        }
    };
    auto number = [&out](const char *name, qint64 want, qint64 got) {
        if (want != got) {
            out.append(
                QStringLiteral("%1: %2 instead of %3").arg(QLatin1String(name)).arg(got).arg(want));
        }
    };
    number("place_id", expected.placeId, actual.placeId);
    text("client_local_id", expected.clientLocalId, actual.clientLocalId);
    text("plate", expected.plate, actual.plate);
    text("vehicle_type", expected.vehicleType, actual.vehicleType);
    text("service_name", expected.serviceName, actual.serviceName);
    number("service_price", expected.servicePrice, actual.servicePrice);
    text("extras_json", expected.extrasJson, actual.extrasJson);
    number("amount", expected.amount, actual.amount);
    text("commission_label", expected.commissionLabel, actual.commissionLabel);
    number("commission_amount", expected.commissionAmount, actual.commissionAmount);
    number("amount_after_commission", expected.amountAfterCommission, actual.amountAfterCommission);
    text("payment_method", expected.paymentMethod, actual.paymentMethod);
    text("employee_name", expected.employeeName, actual.employeeName);
    text("employee_server_id", expected.employeeServerId, actual.employeeServerId);
    text("performed_at", expected.performedAt, actual.performedAt);
    text("client_updated_at", expected.clientUpdatedAt, actual.clientUpdatedAt);
    return out;
}

// What one check of a killed worker's files found; problems are for the failure message.
struct CrashFindings {
    int losses = 0;
    int duplicates = 0;
    int corruptions = 0;
    QStringList problems;
    void lose(const QString &what) {
        ++losses;
        problems.append(what);
    }
    void duplicate(const QString &what) {
        ++duplicates;
        problems.append(what);
    }
    void corrupt(const QString &what) {
        ++corruptions;
        problems.append(what);
    }
};

} // namespace norvy::test
