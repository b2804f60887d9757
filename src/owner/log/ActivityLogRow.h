#pragma once

#include "rows.h"

#include <QString>
#include <QStringList>

namespace norvy {

// One wash as the activity log shows it: the texts of its lines and badge, and what the
// search and the day filter look at. Built once per load, so that filtering on every
// keystroke only compares texts.
struct ActivityLogRow {
    qint64 id = 0;
    QString plate;
    QString amountText;     // "2 500 F CFA"
    QString commissionText; // "Commissions: 250 F CFA (10%)"
    QString netText;        // "Net après commission: 2 250 F CFA"
    QString timeText;       // local time, "lun. 3 mars 2025, 14:05"
    QString serviceName;
    QString vehicleType; // as stored with the wash; empty when none was picked
    QString placeName;   // set only when the log shows every place
    QString employeeName;
    QString paymentLabel;
    QString extrasText; // empty: no extras line
    QString statusText;
    QString statusIcon; // an icon name
    QString statusTone; // "synced", "danger" or "plain"
    QString dayKey;     // the UTC day: the first ten characters of performed_at
    // The lower-cased texts a search is looked for in, each on its own.
    QStringList searched;

    static ActivityLogRow from(const Activity &activity);

    // True when the trimmed, lower-cased search text is in one of the searched texts.
    bool matches(const QString &needle) const;

    // How a stored sync status reads: its text, icon and tone (a wash's, a closing's).
    struct SyncLook {
        QString text;
        QString icon;
        QString tone;
    };
    static SyncLook syncLookFor(const QString &syncStatus);

    // "Espèces" for cash, "Mobile money" for mobile_money, anything else as stored.
    static QString paymentLabelFor(const QString &method);
    // The names of the extras, joined by ", "; empty when the text is not a JSON array.
    static QString extrasTextFor(const QString &extrasJson);
    // 12.6: commission over amount in percent, one decimal at most (halves upwards); 0 without
    // an amount or a commission.
    static double commissionShare(qint64 amount, qint64 commission);
    // "12.6%": the share through formatPercent.
    static QString commissionPercent(qint64 amount, qint64 commission);
};

} // namespace norvy
