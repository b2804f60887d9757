/*
 * Keeps per-day, per-service, per-employee and per-plate sums of the `activities` table inside
 * SQLite itself. buildFigureRollups fills the tables from the journal and then creates three
 * triggers, whose SQL comes from addRow and removeRow; from then on each insert, delete or
 * relevant update moves the sums by one wash. The presence of the triggers is the only sign that
 * the sums can be read, so they are dropped before a rebuild and created after the filling. The
 * same definitions of day, month, extras and employee serve the triggers, the filling and the
 * check in figureRollupMismatches, so a change to one reaches all three.
 */
#include "FigureRollups.h"

#include "SqlConnection.h"

#include <utility>

namespace norvy {

namespace {

// figures_day: washes and sums per place, day and payment method (and how many had extras).
// figures_name: the same per place, kind ('s' service), day, name and payment method.
// figures_washer_day and figures_washer: per place (and day) and employee, over all time for
// the second. An employee is its cloud id when the wash carries one (`employee_id`, with
// `name` empty: a rename keeps one employee, its name is read at the end), else the name
// stored in the wash (`employee_id` empty).
// figures_plate_month (created by a migration): washes per month and plate over every place.
// figures_plate_key_month: the same per car, by the key of its plate (PlateKey.h).
const char *const kCreateTables = R"SQL(
CREATE TABLE IF NOT EXISTS figures_day (
    place_id INTEGER NOT NULL, day TEXT NOT NULL, payment_method TEXT NOT NULL,
    washes INTEGER NOT NULL, revenue INTEGER NOT NULL, commissions INTEGER NOT NULL,
    net INTEGER NOT NULL, with_extras INTEGER NOT NULL,
    PRIMARY KEY (place_id, day, payment_method)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS figures_name (
    place_id INTEGER NOT NULL, kind TEXT NOT NULL, day TEXT NOT NULL, name TEXT NOT NULL,
    payment_method TEXT NOT NULL, washes INTEGER NOT NULL, revenue INTEGER NOT NULL,
    commissions INTEGER NOT NULL, net INTEGER NOT NULL,
    PRIMARY KEY (place_id, kind, day, name, payment_method)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS figures_washer_day (
    place_id INTEGER NOT NULL, day TEXT NOT NULL, employee_id TEXT NOT NULL, name TEXT NOT NULL,
    washes INTEGER NOT NULL, revenue INTEGER NOT NULL, commissions INTEGER NOT NULL,
    net INTEGER NOT NULL,
    PRIMARY KEY (place_id, day, employee_id, name)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS figures_washer (
    place_id INTEGER NOT NULL, employee_id TEXT NOT NULL, name TEXT NOT NULL,
    washes INTEGER NOT NULL, revenue INTEGER NOT NULL, commissions INTEGER NOT NULL,
    net INTEGER NOT NULL,
    PRIMARY KEY (place_id, employee_id, name)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS figures_plate_key_month (
    month TEXT NOT NULL, plate_key TEXT NOT NULL, washes INTEGER NOT NULL,
    PRIMARY KEY (month, plate_key)) WITHOUT ROWID;
)SQL";

// The statistics' own definitions, applied to one row (R is new or old).
const char *const kDay = "substr(R.performed_at, 1, 10)";
// Both cuts rely on performed_at being ISO 8601 text: '2024-03-15T08:30:00.000Z' gives the day
// '2024-03-15' and the month '2024-03'.
const char *const kMonth = "substr(R.performed_at, 1, 7)";
// Gives 1 or 0 and never NULL, since a NULL extras_json already fails the first test; it can
// therefore be stored, summed and subtracted as a number. The outer parentheses keep it whole
// after the minus sign in removeRow.
const char *const kExtras = "(R.extras_json IS NOT NULL AND trim(R.extras_json) <> '' AND "
                            "R.extras_json <> '[]')";
// NULL and '' both become '', so a wash without a cloud id has a key that `=` can find again. A
// NULL key would be refused by the NOT NULL column and would match no row on removal.
const char *const kEmployeeId = "COALESCE(R.employee_server_id, '')";
const char *const kEmployeeName =
    "CASE WHEN COALESCE(R.employee_server_id, '') = '' THEN R.employee_name ELSE '' END";

// Puts a definition in terms of one row by replacing each "R." with "new.", "old." or
// "activities.". The replacement is plain text, so a definition must not contain "R." in any other
// role.
QString forRow(const char *text, const char *row) {
    return QString::fromLatin1(text).replace(QStringLiteral("R."),
                                             QString::fromLatin1(row) + QLatin1Char('.'));
}

// The update half of each upsert that carries amounts; `excluded` is the row that could not be
// inserted because its key exists. A sum at 3 washes and 9000 revenue that meets a wash of 2500
// becomes 4 and 11500.
const QString kAddAmounts =
    QStringLiteral("washes = washes + 1, revenue = revenue + excluded.revenue, commissions = "
                   "commissions + excluded.commissions, net = net + excluded.net");

// Adds row R (new) to every sum.
QString addRow() {
    const QString day = forRow(kDay, "new");
    const QString extras = forRow(kExtras, "new");
    const QString id = forRow(kEmployeeId, "new");
    const QString name = forRow(kEmployeeName, "new");
    // The leading 1 is the wash count of a first row. The order washes, revenue, commissions, net
    // must follow the tables' columns, because the inserts below name no columns.
    const QString amounts =
        QStringLiteral("1, new.amount, new.commission_amount, new.amount_after_commission");
    QString sql;
    // The extras flag (%2) comes after the amounts (%3) because with_extras is the last column of
    // figures_day. The first wash of a key inserts the row, later ones add to it.
    sql += QStringLiteral(
               "INSERT INTO figures_day VALUES (new.place_id, %1, new.payment_method, %3, %2) "
               "ON CONFLICT (place_id, day, payment_method) DO UPDATE SET %4, with_extras = "
               "with_extras + excluded.with_extras;\n")
               .arg(day, extras, amounts, kAddAmounts);
    sql += QStringLiteral("INSERT INTO figures_name VALUES (new.place_id, 's', %1, "
                          "new.service_name, new.payment_method, %2) ON CONFLICT (place_id, kind, "
                          "day, name, payment_method) DO UPDATE SET %3;\n")
               .arg(day, amounts, kAddAmounts);
    sql += QStringLiteral("INSERT INTO figures_washer_day VALUES (new.place_id, %1, %2, %3, %4) "
                          "ON CONFLICT (place_id, day, employee_id, name) DO UPDATE SET %5;\n")
               .arg(day, id, name, amounts, kAddAmounts);
    sql += QStringLiteral("INSERT INTO figures_washer VALUES (new.place_id, %1, %2, %3) ON "
                          "CONFLICT (place_id, employee_id, name) DO UPDATE SET %4;\n")
               .arg(id, name, amounts, kAddAmounts);
    // The plate tables hold a count without place or amounts, so the same plate washed at two
    // places in one month is one row with 2 washes.
    sql += QStringLiteral("INSERT INTO figures_plate_month VALUES (%1, new.plate, 1) ON CONFLICT "
                          "(month, plate) DO UPDATE SET washes = washes + 1;\n")
               .arg(forRow(kMonth, "new"));
    sql += QStringLiteral("INSERT INTO figures_plate_key_month VALUES (%1, new.plate_key, 1) ON "
                          "CONFLICT (month, plate_key) DO UPDATE SET washes = washes + 1;\n")
               .arg(forRow(kMonth, "new"));
    return sql;
}

// Takes row R (old) out of every sum; a sum left without washes goes.
QString removeRow() {
    const QString day = forRow(kDay, "old");
    const QString extras = forRow(kExtras, "old");
    const QString id = forRow(kEmployeeId, "old");
    const QString name = forRow(kEmployeeName, "old");
    // Subtracts the values the wash had when it was counted, which the trigger still sees as
    // `old`, even when an update has already changed the row.
    const QString amounts =
        QStringLiteral("washes = washes - 1, revenue = revenue - old.amount, commissions = "
                       "commissions - old.commission_amount, net = net - "
                       "old.amount_after_commission");
    QString sql;
    // The key is built from `old` with the same expressions addRow used on `new`; if the two
    // differed, a wash would be taken from another sum than the one it was added to.
    const QString dayKey = QStringLiteral("place_id = old.place_id AND day = %1 AND "
                                          "payment_method = old.payment_method")
                               .arg(day);
    sql += QStringLiteral("UPDATE figures_day SET %1, with_extras = with_extras - %2 WHERE %3;\n")
               .arg(amounts, extras, dayKey);
    // A row left at zero washes has to go: grouping the journal yields no row for an empty group,
    // so figureRollupMismatches would report the leftover as a difference.
    sql += QStringLiteral("DELETE FROM figures_day WHERE %1 AND washes = 0;\n").arg(dayKey);
    const QString serviceKey =
        QStringLiteral("place_id = old.place_id AND kind = 's' AND day = %1 AND name = "
                       "old.service_name AND payment_method = old.payment_method")
            .arg(day);
    const QString washerDayKey =
        QStringLiteral("place_id = old.place_id AND day = %1 AND employee_id = %2 AND name = %3")
            .arg(day, id, name);
    const QString washerKey =
        QStringLiteral("place_id = old.place_id AND employee_id = %1 AND name = %2").arg(id, name);
    // These three tables share the four amount columns and have no with_extras, so one pair of
    // statements serves them all. The update must come before the delete, which tests the lowered
    // count.
    for (const auto &[table, key] : {std::pair{QStringLiteral("figures_name"), serviceKey},
                                     std::pair{QStringLiteral("figures_washer_day"), washerDayKey},
                                     std::pair{QStringLiteral("figures_washer"), washerKey}}) {
        sql += QStringLiteral("UPDATE %1 SET %2 WHERE %3;\n").arg(table, amounts, key);
        sql += QStringLiteral("DELETE FROM %1 WHERE %2 AND washes = 0;\n").arg(table, key);
    }
    const QString plateKey =
        QStringLiteral("month = %1 AND plate = old.plate").arg(forRow(kMonth, "old"));
    sql += QStringLiteral("UPDATE figures_plate_month SET washes = washes - 1 WHERE %1;\n")
               .arg(plateKey);
    sql +=
        QStringLiteral("DELETE FROM figures_plate_month WHERE %1 AND washes = 0;\n").arg(plateKey);
    const QString carKey =
        QStringLiteral("month = %1 AND plate_key = old.plate_key").arg(forRow(kMonth, "old"));
    sql += QStringLiteral("UPDATE figures_plate_key_month SET washes = washes - 1 WHERE %1;\n")
               .arg(carKey);
    sql += QStringLiteral("DELETE FROM figures_plate_key_month WHERE %1 AND washes = 0;\n")
               .arg(carKey);
    return sql;
}

// Named apart from the triggers of earlier builds (whose sums grouped employees by the name
// stored in each wash, or kept no plates by month, or no cars by month): a file that still has
// those gets its sums built again.
const char *const kTriggerNames[] = {"wash_sums_add", "wash_sums_remove", "wash_sums_change"};
// These names are only dropped, never created. When the meaning of the sums changes, the current
// names belong here and new ones in kTriggerNames, so that a file with the old triggers no longer
// counts as ready.
const char *const kRetiredTriggerNames[] = {
    "figures_on_insert", "figures_on_delete",   "figures_on_update",
    "figures_add_wash",  "figures_remove_wash", "figures_change_wash",
    "wash_figures_add",  "wash_figures_remove", "wash_figures_change"};

// Only a change of what the sums read moves them (a mark of sync status does not).
const char *const kReadColumns = "place_id, performed_at, plate, plate_key, payment_method, "
                                 "employee_name, "
                                 "service_name, amount, commission_amount, "
                                 "amount_after_commission, extras_json, employee_server_id";

} // namespace

// All three triggers must be present, as a missing one would let some writes pass the sums by. The
// names are written out again in the query and have to change together with kTriggerNames, or the
// count never reaches 3.
bool figureRollupsReady(SqlConnection &connection) {
    return connection.schemaFact(QStringLiteral("figure rollups"), [](SqlConnection &c) {
        return c.select(QStringLiteral("SELECT COUNT(*) AS n FROM sqlite_master WHERE type = "
                                       "'trigger' AND name IN ('wash_sums_add', "
                                       "'wash_sums_remove', 'wash_sums_change')"))
                   .first()
                   .value(QStringLiteral("n"))
                   .toLongLong() == 3;
    });
}

void dropFigureRollupTriggers(SqlConnection &connection) {
    // Retired triggers go too: one left behind would go on firing beside the new ones. The tables
    // and their rows stay, but figureRollupsReady no longer vouches for them.
    QStringList names;
    for (const char *name : kTriggerNames) {
        names << QLatin1String(name);
    }
    for (const char *name : kRetiredTriggerNames) {
        names << QLatin1String(name);
    }
    for (const QString &name : names) {
        connection.executeScript(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(name));
    }
}

namespace {

// The sums as the journal gives them, in the columns of each table.
QString journalSums(const QString &table) {
    const QString day = forRow(kDay, "activities");
    const QString id = forRow(kEmployeeId, "activities");
    const QString name = forRow(kEmployeeName, "activities");
    const QString amounts = QStringLiteral(
        "COUNT(*), SUM(amount), SUM(commission_amount), SUM(amount_after_commission)");
    // Each branch lists its columns in the order of the table it stands for, since EXCEPT compares
    // by position and not by name. The numbers after GROUP BY are positions in that same list.
    if (table == QLatin1String("figures_day")) {
        return QStringLiteral("SELECT place_id, %1, payment_method, %2, SUM(%3) FROM activities "
                              "GROUP BY 1, 2, 3")
            .arg(day, amounts, forRow(kExtras, "activities"));
    }
    if (table == QLatin1String("figures_washer_day")) {
        return QStringLiteral("SELECT place_id, %1, %2, %3, %4 FROM activities GROUP BY 1, 2, 3, 4")
            .arg(day, id, name, amounts);
    }
    if (table == QLatin1String("figures_plate_month")) {
        return QStringLiteral("SELECT %1, plate, COUNT(*) FROM activities GROUP BY 1, 2")
            .arg(forRow(kMonth, "activities"));
    }
    if (table == QLatin1String("figures_plate_key_month")) {
        return QStringLiteral("SELECT %1, plate_key, COUNT(*) FROM activities GROUP BY 1, 2")
            .arg(forRow(kMonth, "activities"));
    }
    if (table == QLatin1String("figures_washer")) {
        return QStringLiteral("SELECT place_id, %1, %2, %3 FROM activities GROUP BY 1, 2, 3")
            .arg(id, name, amounts);
    }
    // The remaining case is figures_name. Column 2 is the constant 's', so the grouping skips it.
    return QStringLiteral("SELECT place_id, 's', %1, service_name, payment_method, %2 FROM "
                          "activities GROUP BY 1, 3, 4, 5")
        .arg(day, amounts);
}

// A table added here needs its own branch in journalSums; without one it would be compared with
// the sums of figures_name.
const char *const kTables[] = {"figures_day",    "figures_name",        "figures_washer_day",
                               "figures_washer", "figures_plate_month", "figures_plate_key_month"};

} // namespace

QStringList figureRollupMismatches(SqlConnection &connection) {
    QStringList mismatches;
    // Without the triggers the tables may be out of date or not exist, so there is nothing
    // meaningful to compare.
    if (!figureRollupsReady(connection)) {
        return mismatches;
    }
    for (const char *table : kTables) {
        const QString sums =
            QStringLiteral("SELECT * FROM (%1)").arg(journalSums(QLatin1String(table)));
        const QString kept = QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table));
        // EXCEPT runs in both directions, to find sums missing from the table as well as sums the
        // journal does not give. A row kept with 3 washes where the journal has 4 counts as 2, one
        // from each side; equal contents give 0.
        const qint64 differing =
            connection
                .select(QStringLiteral("SELECT (SELECT COUNT(*) FROM (%1 EXCEPT %2)) + (SELECT "
                                       "COUNT(*) FROM (%2 EXCEPT %1)) AS n")
                            .arg(sums, kept))
                .first()
                .value(QStringLiteral("n"))
                .toLongLong();
        if (differing != 0) {
            mismatches.append(QLatin1String(table));
        }
    }
    return mismatches;
}

void buildFigureRollups(SqlConnection &connection) {
    // Dropped first, so that a build that stops halfway does not leave triggers beside half-filled
    // tables.
    dropFigureRollupTriggers(connection);
    // The sums by employee name of earlier builds: employees are now kept by cloud id.
    connection.executeScript(QStringLiteral("DROP TABLE IF EXISTS figures_employee"));
    // Existing tables keep their columns and rows here, which is why the script below empties them
    // before filling. figures_plate_month is not among those created and must already exist.
    connection.executeScript(QString::fromLatin1(kCreateTables));
    const QString day = forRow(kDay, "activities");
    const QString extras = forRow(kExtras, "activities");
    const QString id = forRow(kEmployeeId, "activities");
    const QString name = forRow(kEmployeeName, "activities");
    // One walk of the journal, grouped by every key the tables use; each table is then the
    // sum of those groups, a few per day and place instead of every wash again.
    const QString sums = QStringLiteral("SUM(washes), SUM(revenue), SUM(commissions), SUM(net)");
    // Washes are added with SUM(washes), because COUNT(*) over the temporary table would count
    // groups: two cash washes of 3000 with the same place, day, employee and service are one group
    // of 2 washes and 6000 revenue. The plate is not a key of that table, so both plate tables are
    // counted from the journal itself.
    connection.executeScript(
        QStringLiteral(
            "DROP TABLE IF EXISTS temp.figures_build;\n"
            "CREATE TEMP TABLE figures_build AS SELECT place_id, %1 AS day, payment_method, "
            "%4 AS employee_id, %5 AS employee_name, service_name, COUNT(*) AS washes, "
            "SUM(amount) AS revenue, SUM(commission_amount) AS commissions, "
            "SUM(amount_after_commission) AS net, SUM(%2) AS with_extras FROM activities "
            "GROUP BY 1, 2, 3, 4, 5, 6;\n"
            "DELETE FROM figures_day; DELETE FROM figures_name; DELETE FROM figures_washer_day;\n"
            "DELETE FROM figures_washer;\n"
            "INSERT INTO figures_day SELECT place_id, day, payment_method, %3, SUM(with_extras) "
            "FROM temp.figures_build GROUP BY 1, 2, 3;\n"
            "INSERT INTO figures_name SELECT place_id, 's', day, service_name, payment_method, "
            "%3 FROM temp.figures_build GROUP BY 1, 3, 4, 5;\n"
            "INSERT INTO figures_washer_day SELECT place_id, day, employee_id, employee_name, %3 "
            "FROM temp.figures_build GROUP BY 1, 2, 3, 4;\n"
            "INSERT INTO figures_washer SELECT place_id, employee_id, employee_name, %3 FROM "
            "temp.figures_build GROUP BY 1, 2, 3;\n"
            "DROP TABLE temp.figures_build;\n"
            "DELETE FROM figures_plate_month;\n"
            "INSERT INTO figures_plate_month SELECT %6, plate, COUNT(*) FROM activities GROUP BY "
            "1, 2;\n"
            "DELETE FROM figures_plate_key_month;\n"
            "INSERT INTO figures_plate_key_month SELECT %6, plate_key, COUNT(*) FROM activities "
            "GROUP BY 1, 2;")
            .arg(day, extras, sums, id, name, forRow(kMonth, "activities")));
    // Created last, as their existence declares the sums complete. The caller's transaction keeps
    // a wash from being written between the filling and this point, where no sum would hold it. An
    // update takes the old values out and adds the new: a wash moved from one payment method to
    // another lowers the first sum and raises the second.
    connection.executeScript(
        QStringLiteral("CREATE TRIGGER wash_sums_add AFTER INSERT ON activities BEGIN\n%1END;\n"
                       "CREATE TRIGGER wash_sums_remove AFTER DELETE ON activities BEGIN\n%2END;\n"
                       "CREATE TRIGGER wash_sums_change AFTER UPDATE OF %3 ON activities "
                       "BEGIN\n%2%1END;")
            .arg(addRow(), removeRow(), QLatin1String(kReadColumns)));
}

} // namespace norvy
