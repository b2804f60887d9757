#pragma once

#include "ClosingBook.h"
#include "rows.h"

#include <QDateTime>
#include <QStringList>

#include <optional>

// What the crash worker writes as till closings and what the checks expect: every member of
// closing number n is derived from n, so a check rebuilds what a saved closing must hold.
namespace norvy::test {

inline QString closingClientId(int n) {
    return QStringLiteral("closing-%1").arg(n, 6, 10, QLatin1Char('0'));
}

// The number of a crash closing's client id; none for any other text.
inline std::optional<int> closingNumber(const QString &clientId) {
    static const QString prefix = QStringLiteral("closing-");
    if (!clientId.startsWith(prefix) || clientId.size() != prefix.size() + 6) {
        return std::nullopt;
    }
    bool ok = false;
    const int n = clientId.mid(prefix.size()).toInt(&ok);
    return ok && n > 0 ? std::optional<int>(n) : std::nullopt;
}

// Names and notes carry accents and symbols so that a text cut short or badly encoded shows;
// amounts run up to the bound.
inline ClosingBook::NewClosing crashClosing(qint64 placeId, int n) {
    ClosingBook::NewClosing c;
    c.placeId = placeId;
    c.clientLocalId = closingClientId(n);
    const QDateTime base =
        QDateTime::fromString(QStringLiteral("2025-03-01T19:00:00.000Z"), Qt::ISODateWithMs);
    c.closedAt =
        base.addSecs(qint64(n) * 600).toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
    c.countedAmount = n % 7 == 0 ? ClosingBook::kMaxCounted : qint64(n) * 1250 % 500000;
    c.employeeName =
        n % 2 ? QStringLiteral("Adjoa Mensah-Dossou") : QStringLiteral("Koffi Ahouansou");
    if (n % 3 == 0) {
        c.employeeServerId = QStringLiteral("emp-%1").arg(n % 5);
    }
    c.note = n % 4 ? QStringLiteral("Caisse n°%1 — billets ✓ « ok »").arg(n) : QString();
    return c;
}

// The members of a stored closing that differ from what was written for number n.
inline QStringList crashClosingDifferences(const ClosingBook::NewClosing &expected,
                                           const TillClosing &actual) {
    QStringList out;
    auto text = [&out](const char *name, const QString &want, const QString &got) {
        if (want != got) {
            out.append(
                QStringLiteral("%1: '%2' instead of '%3'").arg(QLatin1String(name), got, want));
        }
    };
    if (expected.placeId != actual.placeId) {
        out.append(
            QStringLiteral("place %1 instead of %2").arg(actual.placeId).arg(expected.placeId));
    }
    if (expected.countedAmount != actual.countedAmount) {
        out.append(QStringLiteral("counted %1 instead of %2")
                       .arg(actual.countedAmount)
                       .arg(expected.countedAmount));
    }
    text("client_local_id", expected.clientLocalId, actual.clientLocalId);
    text("closed_at", expected.closedAt, actual.closedAt);
    text("employee_name", expected.employeeName, actual.employeeName);
    text("employee_server_id", expected.employeeServerId, actual.employeeServerId);
    text("note", expected.note, actual.note);
    return out;
}

} // namespace norvy::test
