/*
 * Runs the owner's CSV and PDF exports end to end against a temporary database and checks the
 * files they leave on disk. A test builds a Device, records washes in it, drives a screen model as
 * its page would, waits for the model's ExportJob, then reads the result back with an outside
 * program: python3 for CSV, pdftotext for PDF. The clock is fixed, so default ranges, file names
 * and printed dates can be compared as literal text. Further tests cover the query plan of the
 * log's pages and the bars of the revenue chart, which need no file. Models load and export in the
 * background, so a test has to wait for that work before it reads a figure or a folder.
 */
#include "ActivityExportReader.h"
#include "ActivityJournal.h"
#include "AppContext.h"
#include "BackgroundWork.h"
#include "CatalogRepository.h"
#include "CsvFile.h"
#include "ExportJob.h"
#include "ExportTables.h"
#include "Formatting.h"
#include "LogExportModel.h"
#include "OwnerPerformanceModel.h"
#include "OwnerReportsModel.h"
#include "PdfTable.h"
#include "ReportCards.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <ctime>

#include <unistd.h>

using namespace norvy;
using norvy::test::await;
using norvy::test::TempContext;

namespace {

// A Wednesday at noon, UTC. The expected periods follow from it: the day is 5 March, the week runs
// from 27 February to 5 March, the month is March 2025. Moving it means rewriting the dates and
// file names expected below.
const QDateTime kNow =
    QDateTime::fromString(QStringLiteral("2025-03-05T12:00:00.000Z"), Qt::ISODateWithMs);

// A fresh database with two places of one company, "c1". They share the company name and differ in
// place name, so a test can tell a filter on one place from an export of both.
struct Device {
    TempContext t;
    qint64 akwa = 0;
    qint64 deido = 0;
    int washes = 0;
    // The clock is set before any model is built on this context, so none of them sees the real
    // date. Both inserts are awaited because the tests need the row ids at once.
    Device() {
        t.context->setClock([] { return kNow; });
        CatalogRepository repo(t.db());
        akwa = await(repo.insertPlace("p1", "c1", QStringLiteral("Lavage Étoile"), "Akwa", "A-1"));
        deido =
            await(repo.insertPlace("p2", "c1", QStringLiteral("Lavage Étoile"), "Deido", "D-2"));
    }
    // Records one wash through the journal as a pending activity, which is why an export shows it
    // as "En attente", while the rows of many() are already synced. The net amount is derived
    // here: 900 with a commission of 113 leaves 787.
    void wash(qint64 place, const QString &at, qint64 amount, const QString &payment = "cash",
              const QString &plate = "LT-1", const QString &employee = "Awa", qint64 commission = 0,
              const QString &extras = "[]", const QString &vehicleType = QString()) {
        Activity a;
        a.vehicleType = vehicleType;
        a.placeId = place;
        // The counter is shared by both places and raised before use, so the ids run w1, w2, w3
        // and never repeat within one Device.
        a.clientLocalId = QStringLiteral("w%1").arg(++washes);
        a.plate = plate;
        a.serviceName = QStringLiteral("Lavage complet");
        a.amount = amount;
        a.commissionAmount = commission;
        a.amountAfterCommission = amount - commission;
        a.paymentMethod = payment;
        a.employeeName = employee;
        a.extrasJson = extras;
        a.performedAt = at;
        a.clientUpdatedAt = at;
        await(ActivityJournal(t.db()).insertPendingActivity(a));
    }
    // `count` washes at one place, one a minute from `start` (UTC), all in one statement.
    void many(qint64 place, int count, const QString &start) {
        // The recursive part yields i from 0 to count - 1; the starting row is always produced, so
        // count must be at least 1. Row i has plate BK-i, amount 1000 + i, net 900 + i and a time
        // i minutes after the start. The %f of strftime gives seconds with milliseconds, so the
        // text has the same shape as the times passed to wash(). The local id holds only the place
        // and i, so a second call for the same place would repeat ids.
        const QString sql = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < $2) "
            "INSERT INTO activities (place_id, client_local_id, plate, service_name, "
            "service_price, extras_json, amount, commission_amount, amount_after_commission, "
            "payment_method, employee_name, performed_at, client_updated_at, sync_status) "
            "SELECT $1, 'bulk-' || $1 || '-' || i, 'BK-' || i, 'Lavage', 1000, '[]', 1000 + i, "
            "100, 900 + i, 'mobile_money', 'Koffi', "
            "strftime('%Y-%m-%dT%H:%M:%fZ', $3, '+' || i || ' minutes'), "
            "strftime('%Y-%m-%dT%H:%M:%fZ', $3, '+' || i || ' minutes'), 'synced' FROM n");
        // Bound by position: $1 is the place, $2 the count, $3 the start.
        const QVariantList values{place, count, start};
        await(t.db().execute(sql, values));
    }
};

// The rows of a CSV file as python3's csv module reads them (an independent reader), after
// checking the byte order mark; none when no interpreter is installed.
std::optional<QList<QStringList>> readWithPython(const QString &path) {
    // No interpreter gives nullopt, which READ_CSV turns into a skipped test. A python3 that runs
    // and fails is a different case and must not be skipped.
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty()) {
        return std::nullopt;
    }
    // Python would translate line ends when reading text; newline='' in both places keeps a "\r\n"
    // inside a field as it was written. Decoding as plain utf-8 leaves the byte order mark as the
    // first character, so it can be checked and then cut off with data[1:]. json.dumps writes
    // non-ASCII characters as escapes, so accents survive whatever encoding the child's output
    // has.
    const QString script =
        QStringLiteral("import csv, io, json, sys\n"
                       "data = open(sys.argv[1], encoding='utf-8', newline='').read()\n"
                       "assert data.startswith('\\ufeff'), 'no byte order mark'\n"
                       "rows = list(csv.reader(io.StringIO(data[1:], newline=''), delimiter=';'))\n"
                       "print(json.dumps(rows))\n");
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning() << python.readAllStandardError();
        // A row that no test expects, so the comparison in the caller fails and shows this text,
        // with Python's own error logged just above.
        return QList<QStringList>{{QStringLiteral("<python failed>")}};
    }
    QList<QStringList> rows;
    for (const QJsonValue &row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList fields;
        for (const QJsonValue &field : row.toArray()) {
            fields << field.toString();
        }
        rows << fields;
    }
    return rows;
}

// A macro and not a function because QSKIP has to return from the test itself. It declares an
// optional and a reference into it, so `rows` lives as long as the enclosing scope. It expands to
// several statements: use it at block level, once per name, and not as the body of an unbraced if.
#define READ_CSV(rows, path)                                                                       \
    const std::optional<QList<QStringList>> read_##rows = readWithPython(path);                    \
    if (!read_##rows) {                                                                            \
        QSKIP("python3 is not installed: scripts/setup installs it");                              \
    }                                                                                              \
    const QList<QStringList> &rows = *read_##rows

// Waits for the job first, then for the context's background work to drop to zero, so that a
// folder is not listed while work is still under way. The QTRY macros keep the event loop turning,
// which lets results from other threads arrive. On a timeout they record the failure and return
// from this helper, not from the calling test.
void waitForJob(ScreenModel &model, ExportJob *job) {
    QTRY_VERIFY_WITH_TIMEOUT(!job->running(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(model.context().background().running(), 0, 10000);
}

// Hidden files and folders are listed too, so a temporary file left behind by an export shows up
// even when its name starts with a dot.
QStringList entries(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The -layout option keeps words in their place on the page, and "-" sends the text to standard
// output. On failure the returned marker contains none of the expected words, so the caller's
// checks fail and print it.
QString pdfText(const QString &path) {
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, "-"});
    if (!pdftotext.waitForFinished(60000) || pdftotext.exitCode() != 0) {
        return QStringLiteral("<pdftotext failed>");
    }
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

// Figures in text without their group separators, so that "12 500" reads 12500.
QString withoutBlanks(QString text) {
    // The narrow no-break space is the separator formatted amounts use (see chartBars) and the
    // ordinary space may come from the text extraction. With all three kinds gone, "12 500 F CFA"
    // reads 12500FCFA.
    text.remove(QChar(0x202F));
    text.remove(QChar(0x00A0));
    return text.remove(QLatin1Char(' '));
}

// Changes the zone of the whole process. tzset makes the C library read TZ again; setting the
// variable alone is not sure to be noticed.
void setTimeZone(const QByteArray &tz) {
    qputenv("TZ", tz);
    tzset();
}

} // namespace

// Qt Test runs each private slot as a test and feeds X from X_data, one run of the body per row.
// Each run builds its own Device and temporary folder, so rows share no data; the time zone is the
// one thing that could carry over.
class TestExports : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test function and every data row, also when one fails or returns early, so
    // a zone set by logCsvColumns does not reach the next run.
    void cleanup() { setTimeZone("UTC"); }

    // Values a plate or a name may hold come back unchanged through an independent reader;
    // a text a spreadsheet would run as a formula comes back as text.
    void csvRoundTrip_data() {
        // `value` is what is written and `read` is what must come back. They differ only where an
        // apostrophe is put in front to keep a spreadsheet from running the text.
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("read");
        QTest::addRow("plain") << "LT-123-AB"
                               << "LT-123-AB";
        QTest::addRow("separator") << "AB;CD"
                                   << "AB;CD";
        QTest::addRow("quotes") << "Le \"grand\" lavage"
                                << "Le \"grand\" lavage";
        QTest::addRow("line break") << "ligne 1\nligne 2"
                                    << "ligne 1\nligne 2";
        QTest::addRow("crlf") << "a\r\nb"
                              << "a\r\nb";
        QTest::addRow("blanks around") << "  Awa "
                                       << "  Awa ";
        QTest::addRow("accents and apostrophe") << "Chiffre d’affaires — été"
                                                << "Chiffre d’affaires — été";
        // The second row written is this empty value alone. Python reads a blank line as a row
        // with no fields, so the file must hold a quoted empty field for one empty string to come
        // back.
        QTest::addRow("empty") << ""
                               << "";
        QTest::addRow("formula") << "=HYPERLINK(\"http://x\";\"y\")"
                                 << "'=HYPERLINK(\"http://x\";\"y\")";
        QTest::addRow("plus") << "+33 6"
                              << "'+33 6";
        QTest::addRow("at") << "@SUM(A1)"
                            << "'@SUM(A1)";
        // A minus sign can also start a formula, but a plain negative number has to stay a number,
        // so it gets no apostrophe.
        QTest::addRow("negative number") << "-250"
                                         << "-250";
        QTest::addRow("decimal comma") << "12,5"
                                       << "12,5";
    }
    void csvRoundTrip() {
        QFETCH(QString, value);
        QFETCH(QString, read);
        QTemporaryDir dir;
        const QString path = dir.filePath("t.csv");
        CsvFile file(path);
        QVERIFY(file.open());
        // The value is tried between two fields and then alone on its line, so a wrong quote or
        // separator would shift its neighbours or the row count.
        file.writeRow({"avant", value, "après"});
        file.writeRow({value});
        QVERIFY(file.commit());
        READ_CSV(rows, path);
        QCOMPARE(rows, (QList<QStringList>{{"avant", read, "après"}, {read}}));
        // Listed while `file` is still in scope: the commit itself must leave the final name and
        // nothing else.
        QCOMPARE(entries(dir.path()), QStringList{"t.csv"});
    }

    // A folder that cannot be written: a clear error, no file, nothing left behind.
    void unwritableFolder_data() {
        QTest::addColumn<QString>("kind");
        QTest::addRow("missing folder") << "missing";
        QTest::addRow("a file as folder") << "file";
        QTest::addRow("read-only folder") << "readonly";
    }
    void unwritableFolder() {
        QFETCH(QString, kind);
        Device d;
        QTemporaryDir dir;
        QString folder = dir.filePath("sub");
        if (kind == "missing") {
            folder = dir.filePath("absent/deeper");
        } else if (kind == "file") {
            // Opening for writing is enough to create the file. Its path then stands where a
            // folder is expected, so nothing can be created below it.
            QFile plain(folder);
            QVERIFY(plain.open(QIODevice::WriteOnly));
        } else {
            // The permission bits set below do not stop root, so the export would succeed and the
            // case would prove nothing.
            if (::geteuid() == 0) {
                QSKIP("root writes in a read-only folder");
            }
            QVERIFY(QDir().mkpath(folder));
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        }
        // Taken after the setup, because "sub" itself already exists in two of the three cases.
        const QStringList before = entries(dir.path());
        OwnerPerformanceModel performance(*d.t.context);
        performance.exportCsv(folder + "/norvy-performance-tout.csv");
        waitForJob(performance, performance.exportJob());
        QCOMPARE(performance.exportJob()->errorLine(),
                 QStringLiteral("Impossible d’écrire dans ce dossier. Choisissez-en un autre."));
        QCOMPARE(performance.exportJob()->doneLine(), QString());
        // The same model and job go on to the PDF, so the other format must end in the same
        // message.
        performance.exportPdf(folder + "/norvy-performance-tout.pdf");
        waitForJob(performance, performance.exportJob());
        QCOMPARE(performance.exportJob()->errorLine(),
                 QStringLiteral("Impossible d’écrire dans ce dossier. Choisissez-en un autre."));
        QCOMPARE(entries(dir.path()), before);
        // The comparison above lists only the top folder; a file left inside "sub" would not
        // appear there.
        if (kind == "readonly") {
            QCOMPARE(entries(folder), QStringList());
        }
    }

    // The log over a day range, every wash of it (far more than the 250 the log lists, over
    // several pages), oldest first, with every column the log shows and the place.
    void logExport_data() {
        QTest::addColumn<bool>("allPlaces");
        QTest::addRow("all places") << true;
        QTest::addRow("one place") << false;
    }
    void logExport() {
        QFETCH(bool, allPlaces);
        Device d;
        // 4500 minutes are 75 hours, so row 4499 falls at 02:59 on 4 March. The 300 rows of the
        // other place lie inside that span, so the export of all places has to merge the two by
        // time.
        d.many(d.akwa, 4500, "2025-03-01T00:00:00.000Z");        // 1 to 4 March, 02:59
        d.many(d.deido, 300, "2025-03-02T10:00:00.000Z");        // 2 March
        // This wash and the next sit one millisecond before the range and exactly on the first
        // moment after it, so a bound that is off or wrongly inclusive adds a row to the count
        // below.
        d.wash(d.akwa, "2025-02-28T23:59:59.999Z", 111, "cash"); // before the range
        d.wash(d.akwa, "2025-03-05T00:00:00.000Z", 222, "cash"); // after it
        // The last moment of the range, with a plate holding the separator, quotes and a line
        // break, and a name that starts like a formula. It must be the last line of the export of
        // all places.
        d.wash(d.deido, "2025-03-04T23:59:59.999Z", 900, "cash", "AB;\"CD\"\nEF", "=Awa", 113,
               R"([{"name":"Cire","price":500},{"name":"Jantes","price":300}])");
        LogExportModel log(*d.t.context);
        // The range the model opens with when the clock stands at 5 March, checked before it is
        // changed.
        QCOMPARE(log.fromDay(), QStringLiteral("2025-03-01"));
        QCOMPARE(log.toDay(), QStringLiteral("2025-03-05"));
        log.setFromDay("2025-03-04"); // given in reverse: the range is put in order
        log.setToDay("2025-03-01");
        QCOMPARE(log.fileName(), QStringLiteral("norvy-journal-2025-03-01_2025-03-04.csv"));
        // A null QVariant stands for every place.
        log.setPlace(allPlaces ? QVariant() : QVariant(d.akwa));
        QTemporaryDir dir;
        const QString path = dir.filePath(log.fileName());
        log.exportCsv(QUrl::fromLocalFile(path).toString()); // as the save dialog gives it
        waitForJob(log, log.job());
        QCOMPARE(log.job()->errorLine(), QString());
        QCOMPARE(log.job()->doneLine(), "Fichier enregistré : " + QDir::toNativeSeparators(path));
        READ_CSV(rows, path);
        QCOMPARE(
            rows.first(),
            QStringList({"Date", "Heure", "Lieu", "Plaque", "Type de véhicule", "Montant (F CFA)",
                         "Commissions (F CFA)", "Commission (%)", "Net après commission (F CFA)",
                         "Service", "Employé", "Moyen de paiement", "Options", "Statut"}));
        // One header, 4500 rows, and for all places 300 + 1 more. A row lost or repeated where two
        // pages meet would change this total.
        QCOMPARE(rows.size(), 1 + 4500 + (allPlaces ? 301 : 0));
        // Oldest first, the first minute of the range on top.
        QCOMPARE(rows.at(1).mid(0, 9), QStringList({"2025-03-01", "00:00", "Akwa", "BK-0", "",
                                                    "1000", "100", "10", "900"}));
        QCOMPARE(rows.at(1).mid(9),
                 QStringList({"Lavage", "Koffi", "Mobile money", "", "Synchronisé"}));
        // A separator or line break left unquoted would split a line and change its number of
        // fields.
        for (qsizetype i = 1; i < rows.size(); ++i) {
            QCOMPARE(rows.at(i).size(), 14);
        }
        if (allPlaces) {
            // 113 of 900 is 12.56 percent, written 12,6 with a decimal comma. The options column
            // keeps the names of the extras and drops their prices.
            QCOMPARE(rows.last(), QStringList({"2025-03-04", "23:59", "Deido", "AB;\"CD\"\nEF", "",
                                               "900", "113", "12,6", "787", "Lavage complet",
                                               "'=Awa", "Espèces", "Cire, Jantes", "En attente"}));
        } else {
            QCOMPARE(rows.last().at(3), QStringLiteral("BK-4499")); // 4 March, 02:59
        }
        QCOMPARE(entries(dir.path()), QStringList{log.fileName()});
    }

    // The moment of a wash in the computer's local time, as a date and a time a spreadsheet
    // reads as such; the place on every line of an export of several places; the vehicle
    // type as recorded (a text that would run as a formula stays text).
    void logCsvColumns_data() {
        QTest::addColumn<QByteArray>("tz");
        QTest::addColumn<QString>("performedAt");
        QTest::addColumn<bool>("atDeido");
        QTest::addColumn<QString>("vehicleType");
        QTest::addColumn<QStringList>("line"); // date, time, place, plate, vehicle type
        // Lagos is one hour ahead of UTC, so 23:05 on the 15th becomes 00:05 on the 16th: the date
        // has to move along with the time.
        QTest::addRow("just after local midnight, ahead of UTC")
            << QByteArray("Africa/Lagos") << "2026-12-15T23:05:00.000Z" << false << "Berline"
            << QStringList{"2026-12-16", "00:05", "Akwa", "CASE-1", "Berline"};
        // Bogota is five hours behind, so 03:34 on the 16th is 22:34 on the 15th.
        QTest::addRow("evening before, west of UTC")
            << QByteArray("America/Bogota") << "2026-12-16T03:34:00.000Z" << true << "4x4"
            << QStringList{"2026-12-15", "22:34", "Deido", "CASE-1", "4x4"};
        // Paris is two hours ahead in July and one in winter. The offset must be that of the
        // wash's own date: 22:30 gives 00:30 the next day.
        QTest::addRow("summer time")
            << QByteArray("Europe/Paris") << "2026-07-01T22:30:00.000Z" << true << "Moto"
            << QStringList{"2026-07-02", "00:30", "Deido", "CASE-1", "Moto"};
        QTest::addRow("utc, no vehicle type")
            << QByteArray("UTC") << "2026-12-16T16:34:00.000Z" << false << QString()
            << QStringList{"2026-12-16", "16:34", "Akwa", "CASE-1", ""};
        QTest::addRow("vehicle type read as a formula")
            << QByteArray("Africa/Lagos") << "2026-12-16T15:34:00.000Z" << false << "=1+1"
            << QStringList{"2026-12-16", "16:34", "Akwa", "CASE-1", "'=1+1"};
        // A moment that cannot be parsed is still exported: its raw text goes in the date column
        // and the time stays empty.
        QTest::addRow("unreadable moment")
            << QByteArray("Africa/Lagos") << "2026-07-01Tabc" << true << "Berline"
            << QStringList{"2026-07-01Tabc", "", "Deido", "CASE-1", "Berline"};
    }
    void logCsvColumns() {
        QFETCH(QByteArray, tz);
        QFETCH(QString, performedAt);
        QFETCH(bool, atDeido);
        QFETCH(QString, vehicleType);
        QFETCH(QStringList, line);
        // Set before the context and the model exist, so all they compute uses this zone.
        setTimeZone(tz);
        Device d;
        d.wash(atDeido ? d.deido : d.akwa, performedAt, 900, "cash", "CASE-1", "Awa", 100, "[]",
               vehicleType);
        // Keeps the default plate LT-1, which tells it apart from CASE-1, and lies at the other
        // place, so the place column has to be filled line by line.
        d.wash(atDeido ? d.akwa : d.deido, "2026-03-01T10:00:00.000Z", 500); // the other place
        LogExportModel log(*d.t.context);
        log.setFromDay("2026-01-01");
        log.setToDay("2026-12-31");
        log.setPlace(QVariant()); // every place
        QTemporaryDir dir;
        const QString path = dir.filePath(log.fileName());
        log.exportCsv(path);
        waitForJob(log, log.job());
        QCOMPARE(log.job()->errorLine(), QString());
        READ_CSV(rows, path);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.first().mid(0, 5),
                 QStringList({"Date", "Heure", "Lieu", "Plaque", "Type de véhicule"}));
        // The two washes are told apart by plate and not by position, so this test does not depend
        // on the order of the lines.
        const QStringList other =
            rows.at(1).at(3) == QLatin1String("CASE-1") ? rows.at(2) : rows.at(1);
        const QStringList wash =
            rows.at(1).at(3) == QLatin1String("CASE-1") ? rows.at(1) : rows.at(2);
        QCOMPARE(wash.mid(0, 5), line);
        // 100 of 900 is 11.1 percent, and 800 is left.
        QCOMPARE(wash.mid(5, 4), QStringList({"900", "100", "11,1", "800"}));
        QCOMPARE(other.at(2), QString::fromLatin1(atDeido ? "Akwa" : "Deido"));
    }

    // The page query walks an index in its own order: no page sorts the rest of the range.
    void logPagesFollowAnIndex_data() {
        QTest::addColumn<bool>("onePlace");
        QTest::addRow("one place") << true;
        QTest::addRow("every place") << false;
    }
    void logPagesFollowAnIndex() {
        QFETCH(bool, onePlace);
        Device d;
        // The values follow the order of the placeholders in pageSql: the place comes first, and
        // only when the query is for one place.
        QVariantList values;
        if (onePlace) {
            values << d.akwa;
        }
        values << "2025-03-01"
               << "2025-03-05"
               << "2025-03-01" << -1 << 2000;
        QStringList plan;
        for (const auto &row : await(d.t.db().select(
                 "EXPLAIN QUERY PLAN " + ActivityExportReader::pageSql(onePlace), values))) {
            // SQLite describes each step of the plan in the "detail" column. A step named "USE
            // TEMP B-TREE FOR ORDER BY" means the rows are sorted after being found, which every
            // page would then pay for again.
            plan << row.value("detail").toString();
        }
        QVERIFY2(!plan.join('|').contains("TEMP B-TREE FOR ORDER BY"), qPrintable(plan.join('|')));
        // Both wordings are needed: "USING COVERING INDEX" does not contain "USING INDEX".
        QVERIFY2(plan.join('|').contains("USING INDEX") ||
                     plan.join('|').contains("USING COVERING INDEX"),
                 qPrintable(plan.join('|')));
    }

    // A cancel stops the export: no file under the chosen name, no temporary file.
    void cancelLeavesNoFile() {
        Device d;
        // 6000 minutes end at 03:59 on 5 March, so all the rows fall inside the range the model
        // opens with.
        d.many(d.akwa, 6000, "2025-03-01T00:00:00.000Z");
        LogExportModel log(*d.t.context);
        QTemporaryDir dir;
        log.exportCsv(dir.filePath("norvy.csv"));
        // No event has been processed since the export was started, so the cancel reaches a job
        // that still counts as running. Its end is seen only in waitForJob.
        QVERIFY(log.job()->running());
        log.job()->cancel();
        waitForJob(log, log.job());
        // A cancel is reported through the error line, and the done line stays empty.
        QCOMPARE(log.job()->errorLine(), QStringLiteral("Export annulé : aucun fichier écrit."));
        QCOMPARE(log.job()->doneLine(), QString());
        QCOMPARE(entries(dir.path()), QStringList());
        // Another export then runs to its end.
        log.exportCsv(dir.filePath("norvy.csv"));
        waitForJob(log, log.job());
        QCOMPARE(entries(dir.path()), QStringList{"norvy.csv"});
    }

    // The report's CSV: the period and the card's figures, money as plain integers equal to
    // what the card shows; the split adds up to the revenue.
    void reportCsv_data() {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("period");
        QTest::addRow("day") << "day"
                             << "norvy-rapport-jour-2025-03-05.csv"
                             << "mercredi 5 mars 2025";
        QTest::addRow("week") << "week"
                              << "norvy-rapport-semaine-2025-02-27_2025-03-05.csv"
                              << "Du 27 févr. 2025 au 5 mars 2025";
        QTest::addRow("month") << "month"
                               << "norvy-rapport-mois-2025-03.csv"
                               << "mars 2025";
    }
    void reportCsv() {
        QFETCH(QString, tab);
        QFETCH(QString, name);
        QFETCH(QString, period);
        Device d;
        // The four washes separate the periods: the first two are on the day itself (12500 + 3000
        // = 15500), the other two earlier in both the week and the month (2000 + 1000 more,
        // 18500).
        d.wash(d.akwa, "2025-03-05T08:00:00.000Z", 12500, "cash", "A", "Awa", 1250);
        d.wash(d.akwa, "2025-03-05T09:00:00.000Z", 3000, "mobile_money", "B", "Jean", 300);
        d.wash(d.akwa, "2025-03-03T09:00:00.000Z", 2000, "card", "C", "Jean");
        d.wash(d.akwa, "2025-03-01T09:00:00.000Z", 1000, "cash", "D", "Jean");
        OwnerReportsModel reports(*d.t.context);
        reports.setTab(tab);
        reports.setPlace(d.akwa);
        // The card's figures are loaded in the background after the tab and the place change;
        // reading or exporting before that ends could use old ones.
        QTRY_COMPARE_WITH_TIMEOUT(reports.context().background().running(), 0, 10000);
        QCOMPARE(reports.csvFileName(), name);
        QTemporaryDir dir;
        reports.exportCsv(dir.filePath(name));
        waitForJob(reports, reports.exportJob());
        READ_CSV(rows, dir.filePath(name));
        QCOMPARE(rows.first(), QStringList({"Période", period}));
        QCOMPARE(rows.at(1), QStringList({"Lieu", "Akwa"}));
        const QList<QVariantMap> card = reports.cardOf(tab);
        // Two lines, period and place, come before the figures, so entry i of the card is row i +
        // 2 of the file.
        QCOMPARE(rows.size(), card.size() + 2);
        // Starts at -1 while the split starts at 0, so a card without a revenue entry cannot pass
        // as equal by chance.
        qint64 revenue = -1;
        qint64 split = 0;
        for (qsizetype i = 0; i < card.size(); ++i) {
            const QString key = card.at(i).value("key").toString();
            const QString shown = card.at(i).value("value").toString();
            QCOMPARE(rows.at(i + 2).at(0), card.at(i).value("label").toString());
            const QString written = rows.at(i + 2).at(1);
            // The file holds 12500 where the card shows a grouped amount with its currency.
            // Formatting the written number again must give the card's text; a number written with
            // separators would not parse and would fail here.
            if (shown.endsWith(" F CFA")) {
                QCOMPARE(formatMoney(written.toDouble()), shown); // the same amount
            } else {
                QCOMPARE(written, shown);
            }
            if (key == "revenue") {
                revenue = written.toLongLong();
            } else if (key.startsWith("payment")) {
                split += written.toLongLong();
            }
        }
        QCOMPARE(split, revenue);
        QCOMPARE(revenue, tab == "day" ? 15500 : 18500);
    }

    // The performance table's CSV holds the rows the search keeps, amounts as plain integers.
    void performanceCsv() {
        Device d;
        d.wash(d.akwa, "2025-03-05T08:00:00.000Z", 12500, "cash", "A", "Awa", 1250);
        // The semicolon in the name is the file's own separator, so the name must come back as one
        // field.
        d.wash(d.akwa, "2025-03-05T09:00:00.000Z", 3000, "cash", "B", "Jean;Paul", 300);
        d.wash(d.akwa, "2025-03-04T09:00:00.000Z", 2000, "cash", "C", "Jean;Paul");
        OwnerPerformanceModel performance(*d.t.context);
        performance.setPlace(d.akwa);
        performance.setSearch("jean");
        // The place has two employees, so a count of 1 shows that the rows are loaded and the
        // search has been applied, whatever the case of the letters.
        QTRY_COMPARE_WITH_TIMEOUT(performance.rows()->count(), 1, 10000);
        QCOMPARE(performance.csvFileName(), QStringLiteral("norvy-performance-tout.csv"));
        QTemporaryDir dir;
        performance.exportCsv(dir.filePath("p.csv"));
        waitForJob(performance, performance.exportJob());
        READ_CSV(rows, dir.filePath("p.csv"));
        // Awa is left out by the search. The other row adds two washes: 3000 + 2000 = 5000, less a
        // commission of 300, leaves 4700.
        QCOMPARE(rows,
                 (QList<QStringList>{{"Employé", "Véhicules lavés", "Chiffre d’affaires (F CFA)",
                                      "Commissions (F CFA)", "Net après commission (F CFA)"},
                                     {"Jean;Paul", "2", "5000", "300", "4700"}}));
        performance.setPeriod("month");
        QTRY_COMPARE(performance.csvFileName(), QStringLiteral("norvy-performance-2025-03.csv"));
    }

    // The PDFs name the company, the place (or all places), the period and the figures.
    void pdf_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("allPlaces");
        QTest::addRow("report, one place") << "report" << false;
        QTest::addRow("report, all places") << "report" << true;
        QTest::addRow("performance, one place") << "performance" << false;
        QTest::addRow("performance, all places") << "performance" << true;
    }
    void pdf() {
        QFETCH(QString, screen);
        QFETCH(bool, allPlaces);
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
            QSKIP("pdftotext is not installed: scripts/setup installs poppler-utils");
        }
        Device d;
        // One wash per place, each with its own employee, so both the total and the names show
        // whether the place filter reached the PDF.
        d.wash(d.akwa, "2025-03-05T08:00:00.000Z", 12500, "cash", "A", "Awa", 1250);
        d.wash(d.deido, "2025-03-05T09:00:00.000Z", 3000, "mobile_money", "B", "Moussa", 300);
        const QVariant place = allPlaces ? QVariant() : QVariant(d.akwa);
        QTemporaryDir dir;
        const QString path = dir.filePath("export.pdf");
        QString text;
        if (screen == "report") {
            OwnerReportsModel reports(*d.t.context);
            reports.setPlace(place);
            QTRY_COMPARE_WITH_TIMEOUT(reports.context().background().running(), 0, 10000);
            reports.exportPdf(path);
            waitForJob(reports, reports.exportJob());
            QCOMPARE(reports.exportJob()->errorLine(), QString());
            text = pdfText(path);
            QVERIFY2(text.contains("Rapport du jour"), qPrintable(text));
            QVERIFY2(text.contains("mercredi 5 mars 2025"), qPrintable(text));
            QVERIFY2(text.contains("Espèces"), qPrintable(text));
            // 12500 for the one place, 12500 + 3000 = 15500 for both.
            QVERIFY2(withoutBlanks(text).contains(allPlaces ? "15500FCFA" : "12500FCFA"),
                     qPrintable(text));
        } else {
            OwnerPerformanceModel performance(*d.t.context);
            performance.setPlace(place);
            performance.setPeriod("week");
            // One row per employee: only Awa at the first place, Moussa as well when both are
            // included.
            QTRY_COMPARE_WITH_TIMEOUT(performance.rows()->count(), allPlaces ? 2 : 1, 10000);
            performance.exportPdf(path);
            waitForJob(performance, performance.exportJob());
            QCOMPARE(performance.exportJob()->errorLine(), QString());
            text = pdfText(path);
            QVERIFY2(text.contains("Performance employés"), qPrintable(text));
            QVERIFY2(text.contains("Du 27 févr. 2025 au 5 mars 2025"), qPrintable(text));
            QVERIFY2(text.contains("Awa"), qPrintable(text));
            // Checked both ways: the name must be present for all places and absent for one.
            QCOMPARE(text.contains("Moussa"), allPlaces);
            QVERIFY2(withoutBlanks(text).contains("12500FCFA"), qPrintable(text));
        }
        // Common to both screens: the company name heads the page even when a single place is
        // chosen, and the print date comes from the fixed clock.
        QVERIFY2(text.contains("Lavage Étoile"), qPrintable(text));
        QVERIFY2(text.contains(allPlaces ? "Tous les lieux" : "Akwa"), qPrintable(text));
        QVERIFY2(text.contains("Imprimé le 5 mars 2025"), qPrintable(text));
        QVERIFY(QFile(path).size() > 0);
        QCOMPARE(entries(dir.path()), QStringList{"export.pdf"});
    }

    // The trend chart's bars: one per day, heights in proportion to the highest day, which is
    // marked; names for assistive technology; an empty period has no highest bar.
    void chartBars() {
        // Only two of the seven days have figures; the missing ones must still get a bar. Counting
        // from 27 February, 3 March is index 4 and 5 March is index 6.
        const QList<DayFigures> days = {{"2025-03-03", 2, 12500}, {"2025-03-05", 1, 5000}};
        const QList<QVariantMap> week = revenueBars(days, "2025-02-27", "2025-03-05");
        QCOMPARE(week.size(), 7);
        QCOMPARE(week.at(4).value("name").toString(),
                 QStringLiteral("lundi 3 mars : 12\u202F500 F CFA (jour le plus haut)"));
        QCOMPARE(week.at(4).value("ratio").toDouble(), 1.0);
        QVERIFY(week.at(4).value("highest").toBool());
        // 5000 out of the highest day's 12500.
        QCOMPARE(week.at(6).value("ratio").toDouble(), 0.4);
        QCOMPARE(week.at(6).value("name").toString(),
                 QStringLiteral("mercredi 5 mars : 5\u202F000 F CFA"));
        QCOMPARE(week.at(0).value("ratio").toDouble(), 0.0);
        QCOMPARE(week.at(0).value("name").toString(), QStringLiteral("jeudi 27 février : 0 F CFA"));
        // In a week a tick names the weekday and the date; in the month further down it is a bare
        // number, left blank on some days.
        QCOMPARE(week.at(0).value("tick").toString(), QStringLiteral("jeu. 27"));
        int marked = 0;
        for (const QVariantMap &bar : week) {
            marked += bar.value("highest").toBool() ? 1 : 0;
        }
        QCOMPARE(marked, 1);

        // A leap-year February without any figures. The highest day is then 0, and the ratio must
        // still be 0 and not the result of dividing by it.
        const QList<QVariantMap> leap = revenueBars({}, "2024-02-01", lastDayOfMonth("2024-02"));
        QCOMPARE(leap.size(), 29);
        for (const QVariantMap &bar : leap) {
            QCOMPARE(bar.value("ratio").toDouble(), 0.0);
            QVERIFY(!bar.value("highest").toBool());
        }
        QCOMPARE(leap.at(0).value("tick").toString(), QStringLiteral("1"));
        QCOMPARE(leap.at(1).value("tick").toString(), QString());
        QCOMPARE(leap.at(4).value("tick").toString(), QStringLiteral("5"));
    }

    // The reports model gives the chosen card's bars: none for the day, 7 for the week, the
    // month's days for the month; an empty period says so.
    void chartOfTheReports() {
        Device d;
        // Both washes lie in the week and in March, the higher one on the 3rd.
        d.wash(d.akwa, "2025-03-03T08:00:00.000Z", 12500);
        d.wash(d.akwa, "2025-03-05T08:00:00.000Z", 5000);
        OwnerReportsModel reports(*d.t.context);
        reports.setPlace(d.akwa);
        QTRY_COMPARE_WITH_TIMEOUT(reports.context().background().running(), 0, 10000);
        // The day card is the one shown at first, and a single day has no trend to draw.
        QCOMPARE(reports.bars()->count(), 0);
        reports.setTab("week");
        QTRY_COMPARE_WITH_TIMEOUT(reports.context().background().running(), 0, 10000);
        QCOMPARE(reports.bars()->count(), 7);
        QVERIFY(!reports.chartEmpty());
        reports.setTab("month");
        QTRY_COMPARE_WITH_TIMEOUT(reports.context().background().running(), 0, 10000);
        // The whole month is drawn, including the days after 5 March that have not come yet. Index
        // 2 is the 3rd, the highest day.
        QCOMPARE(reports.bars()->count(), 31);
        QCOMPARE(reports.bars()->records().at(2).value("ratio").toDouble(), 1.0);
        // No wash was recorded in that month: the bars stay, one per day, and chartEmpty is what
        // tells the page there is nothing to show.
        reports.setReportMonth("2024-02");
        QTRY_COMPARE_WITH_TIMEOUT(reports.context().background().running(), 0, 10000);
        QCOMPARE(reports.bars()->count(), 29);
        QVERIFY(reports.chartEmpty());
    }
};

// A GUI application: the PDFs are drawn with fonts.
QTEST_MAIN(TestExports)
#include "tst_exports.moc"
