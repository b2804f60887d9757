#include "ActivityJournal.h"
#include "AppContext.h"
#include "BackgroundWork.h"
#include "CatalogRepository.h"
#include "OwnerLogModel.h"
#include "ReceiptJob.h"
#include "ReceiptPrinter.h"
#include "TestSupport.h"
#include "TextCatalogue.h"
#include "WashReceipt.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace norvy;
using norvy::test::await;
using norvy::test::TempContext;

namespace {

const QString kAt = QStringLiteral("2025-03-05T10:00:00.000Z");

// A wash with two extras whose vehicle type priced the service above its base price, and a
// plain one.
Activity washWithExtras(qint64 place) {
    Activity a;
    a.placeId = place;
    a.clientLocalId = QStringLiteral("7d3f5c2e-8a41-4b6e-9f10-2c4d6e8fa0b1");
    a.plate = QStringLiteral("LT-204-AB");
    a.vehicleType = QStringLiteral("4x4");
    a.serviceName = QStringLiteral("Lavage complet");
    a.servicePrice = 2000;
    a.extrasJson =
        QStringLiteral(R"([{"name":"Cire","price":1000},{"name":"Aspiration","price":500}])");
    a.amount = 4000;
    a.paymentMethod = QStringLiteral("mobile_money");
    a.employeeName = QStringLiteral("Awa Ndiaye");
    a.performedAt = kAt;
    a.clientUpdatedAt = kAt;
    return a;
}

Activity plainWash(qint64 place) {
    Activity a;
    a.placeId = place;
    a.clientLocalId = QStringLiteral("0b9e1d44-51c7-4f0a-8e2b-93a6c1d07e55");
    a.plate = QStringLiteral("CE-881-ZZ");
    a.serviceName = QStringLiteral("Lavage simple");
    a.servicePrice = 1500;
    a.amount = 1500;
    a.paymentMethod = QStringLiteral("cash");
    a.employeeName = QStringLiteral("Moussa");
    a.performedAt = kAt;
    a.clientUpdatedAt = kAt;
    return a;
}

struct Station {
    TempContext t;
    qint64 akwa = 0;
    Station() {
        CatalogRepository repo(t.db());
        akwa = await(repo.insertPlace("p1", "c1", QStringLiteral("Lavage Étoile"), "Akwa", "A-1"));
    }
    Activity store(const Activity &wash) {
        await(ActivityJournal(t.db()).insertPendingActivity(wash));
        const QList<Activity> all = await(ActivityJournal(t.db()).listRecentActivities(akwa, 100));
        for (const Activity &a : all) {
            if (a.clientLocalId == wash.clientLocalId) {
                return a;
            }
        }
        return {};
    }
};

QString runTool(const QString &tool, const QStringList &arguments) {
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        return QStringLiteral("<%1 failed>").arg(tool);
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Text without any blank, so that "4 000 F CFA" reads 4000FCFA whatever the spacing.
QString squeezed(QString text) {
    static const QRegularExpression blanks(QStringLiteral("[\\s\\x{00A0}\\x{202F}]"));
    return text.remove(blanks);
}

// The line of the PDF's text (laid out) where `label` is, without blanks.
QString lineWith(const QString &text, const QString &label) {
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (squeezed(line).contains(squeezed(label))) {
            return squeezed(line);
        }
    }
    return QString();
}

// The first page's width and height in points, as pdfinfo reads them.
QSizeF pageSize(const QString &path) {
    const QString info = runTool(QStringLiteral("pdfinfo"), {path});
    static const QRegularExpression size(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"));
    const QRegularExpressionMatch match = size.match(info);
    return match.hasMatch() ? QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble())
                            : QSizeF();
}

// Where each word of the PDF's first page is, in points, as pdftotext places them.
QList<QRectF> wordBoxes(const QString &path) {
    const QString html = runTool(QStringLiteral("pdftotext"), {"-bbox", path, "-"});
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\""));
    QList<QRectF> boxes;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        boxes << QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                        QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
    }
    return boxes;
}

void settle(AppContext &context, ReceiptJob &job) {
    QTRY_VERIFY_WITH_TIMEOUT(!job.running(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(context.background().running(), 0, 10000);
}

} // namespace

class TestWashReceipt : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The number comes from the wash's client id alone: every computer holding the wash (its
    // own local id, its own sync state) prints the same one; two washes never share one.
    void numberIsTheWashs() {
        Activity here = washWithExtras(1);
        here.id = 12;
        Activity there = here;
        there.id = 4031;
        there.placeId = 7;
        there.syncStatus = QStringLiteral("synced");
        there.serverId = QStringLiteral("srv-9");
        const QString number = WashReceipt::numberFor(here);
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}$"))
                     .match(number)
                     .hasMatch(),
                 qPrintable(number));
        QCOMPARE(WashReceipt::numberFor(there), number);
        QVERIFY(WashReceipt::numberFor(plainWash(1)) != number);
        Activity noClientId = plainWash(1);
        noClientId.clientLocalId.clear();
        noClientId.serverId = QStringLiteral("srv-1");
        Activity otherServerId = noClientId;
        otherServerId.serverId = QStringLiteral("srv-2");
        QVERIFY(WashReceipt::numberFor(noClientId) != WashReceipt::numberFor(otherServerId));
    }

    // The PDF is offered under the car and the day a person looks for it by: the plate's
    // letters and digits in capitals, the wash's day on this computer's clock.
    void fileName_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("plate");
        QTest::addColumn<QString>("performedAt");
        QTest::addColumn<QString>("expected");
        const QString evening = QStringLiteral("2026-12-17T18:30:00.000Z");
        QTest::addRow("plain plate") << QByteArray("UTC") << QStringLiteral("RB4521A") << evening
                                     << QStringLiteral("recu-RB4521A-2026-12-17.pdf");
        QTest::addRow("dashes, spaces, small letters")
            << QByteArray("UTC") << QStringLiteral(" rb-4521 a ") << evening
            << QStringLiteral("recu-RB4521A-2026-12-17.pdf");
        QTest::addRow("signs a file name cannot hold")
            << QByteArray("UTC") << QStringLiteral("AB/12\\CD:*?\"<>|.") << evening
            << QStringLiteral("recu-AB12CD-2026-12-17.pdf");
        QTest::addRow("accented letters kept, upper case")
            << QByteArray("UTC") << QStringLiteral("été 12") << evening
            << QStringLiteral("recu-ÉTÉ12-2026-12-17.pdf");
        // 23:30 UTC is already the next day in Cotonou, and still the same day in Montreal.
        QTest::addRow("late wash, ahead of UTC")
            << QByteArray("Africa/Lagos") << QStringLiteral("RB4521A")
            << QStringLiteral("2026-12-17T23:30:00.000Z")
            << QStringLiteral("recu-RB4521A-2026-12-18.pdf");
        QTest::addRow("early wash, behind UTC")
            << QByteArray("America/Toronto") << QStringLiteral("RB4521A")
            << QStringLiteral("2026-12-18T02:00:00.000Z")
            << QStringLiteral("recu-RB4521A-2026-12-17.pdf");
        QTest::addRow("nothing usable in the plate")
            << QByteArray("UTC") << QStringLiteral(" -- ") << evening
            << QStringLiteral("recu-2026-12-17.pdf");
        QTest::addRow("unreadable moment")
            << QByteArray("UTC") << QStringLiteral("RB4521A") << QStringLiteral("hier")
            << QStringLiteral("recu-RB4521A.pdf");
    }
    void fileName() {
        QFETCH(QByteArray, zone);
        QFETCH(QString, plate);
        QFETCH(QString, performedAt);
        QFETCH(QString, expected);
        const bool hadZone = qEnvironmentVariableIsSet("TZ");
        const QByteArray before = qgetenv("TZ");
        qputenv("TZ", zone);
        tzset();
        Activity wash = plainWash(1);
        wash.plate = plate;
        wash.performedAt = performedAt;
        const QString name = WashReceipt::fileNameFor(wash);
        if (hadZone) {
            qputenv("TZ", before);
        } else {
            qunsetenv("TZ");
        }
        tzset();
        QCOMPARE(name, expected);
    }
    void fileNameWithoutPlateOrDay() {
        // Neither plate nor day: the receipt's number still tells it apart.
        Activity wash = plainWash(1);
        wash.plate = QStringLiteral("-");
        wash.performedAt.clear();
        QCOMPARE(WashReceipt::fileNameFor(wash),
                 QStringLiteral("recu-%1.pdf").arg(WashReceipt::numberFor(wash)));
    }

    // A dialog opened anew says nothing of the job before: the outcome line is forgotten,
    // and a job still running keeps its progress.
    void outcomeForgottenOnReopen() {
        Station s;
        QTemporaryDir dir;
        ReceiptJob job(*s.t.context, nullptr);
        job.setWash(s.store(plainWash(s.akwa)));
        await(job.savePdfNow(dir.filePath(QStringLiteral("recu.pdf"))));
        settle(*s.t.context, job);
        QVERIFY(!job.doneLine().isEmpty());
        job.clearOutcome();
        QCOMPARE(job.doneLine(), QString());
        QCOMPARE(job.errorLine(), QString());

        await(job.savePdfNow(dir.filePath(QStringLiteral("no-such-folder/recu.pdf"))));
        settle(*s.t.context, job);
        QVERIFY(!job.errorLine().isEmpty());
        job.clearOutcome();
        QCOMPARE(job.errorLine(), QString());

        job.savePdf(QUrl::fromLocalFile(dir.filePath(QStringLiteral("again.pdf"))));
        QVERIFY(job.running()); // begun at once, written off the interface thread
        const QString progress = job.progressLine();
        job.clearOutcome();
        QVERIFY(job.running());
        QCOMPARE(job.progressLine(), progress);
        settle(*s.t.context, job);
        QVERIFY(!job.doneLine().isEmpty()); // the job's own outcome, once it ends
    }

    // What each line says: the service at what this wash paid for it, each extra at its
    // price, the amount, the payment and the washer; a wash without its place still prints.
    void content() {
        Place place;
        place.id = 1;
        place.companyName = QStringLiteral("  Lavage Étoile ");
        place.name = QStringLiteral("Akwa");
        const WashReceipt full = WashReceipt::from(washWithExtras(1), place);
        QCOMPARE(full.company, QStringLiteral("Lavage Étoile"));
        QCOMPARE(full.placeName, QStringLiteral("Akwa"));
        QCOMPARE(full.heading.at(1).value, QStringLiteral("mer. 5 mars 2025, 10:00"));
        QCOMPARE(full.wash.size(), 3);
        QCOMPARE(full.wash.at(0).value, QStringLiteral("LT-204-AB"));
        QCOMPARE(full.wash.at(1).value, QStringLiteral("4x4"));
        QCOMPARE(full.wash.at(2).label, QStringLiteral("Lavage complet"));
        QCOMPARE(squeezed(full.wash.at(2).value), QStringLiteral("2500FCFA"));
        QCOMPARE(full.extras.size(), 2);
        QCOMPARE(full.extras.at(0).label, QStringLiteral("Cire"));
        QCOMPARE(squeezed(full.extras.at(0).value), QStringLiteral("1000FCFA"));
        QCOMPARE(full.extras.at(1).label, QStringLiteral("Aspiration"));
        QCOMPARE(squeezed(full.amount.value), QStringLiteral("4000FCFA"));
        QCOMPARE(full.payment.at(0).value, QStringLiteral("Mobile money"));
        QCOMPARE(full.payment.at(1).value, QStringLiteral("Awa Ndiaye"));

        const WashReceipt plain = WashReceipt::from(plainWash(1), std::nullopt);
        QCOMPARE(plain.company, catalogueText("receiptNoCompany"));
        QVERIFY(plain.placeName.isEmpty());
        QVERIFY(plain.extras.isEmpty());
        QVERIFY(plain.extrasTitle.isEmpty());
        QCOMPARE(plain.wash.size(), 2); // no vehicle type line
        QCOMPARE(plain.payment.at(0).value, QStringLiteral("Espèces"));

        // Unreadable extras are left out; the service then reads the whole amount.
        Activity broken = washWithExtras(1);
        broken.extrasJson = QStringLiteral("not json");
        const WashReceipt read = WashReceipt::from(broken, place);
        QVERIFY(read.extras.isEmpty());
        QCOMPARE(squeezed(read.wash.at(2).value), QStringLiteral("4000FCFA"));
    }

    // The receipt read back from its PDF, saved or printed through Qt's PDF output, for a
    // wash with extras and one without, on each paper: every text whole, each price on its
    // line, and the page as wide as the paper.
    void pdfText_data() {
        QTest::addColumn<bool>("extras");
        QTest::addColumn<int>("paper");
        QTest::addColumn<bool>("print");
        QTest::addColumn<double>("widthMm");
        const QList<std::pair<int, double>> papers = {{0, 58}, {1, 80}, {2, 210}};
        for (const bool extras : {true, false}) {
            for (const auto &[paper, width] : papers) {
                for (const bool print : {false, true}) {
                    QTest::addRow("%s, %s, %s", extras ? "extras" : "plain",
                                  qPrintable(ReceiptPrinter::paperLabels().at(paper)),
                                  print ? "printed" : "saved")
                        << extras << paper << print << width;
                }
            }
        }
    }
    void pdfText() {
        QFETCH(bool, extras);
        QFETCH(int, paper);
        QFETCH(bool, print);
        QFETCH(double, widthMm);
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
            QSKIP("pdftotext is not installed: scripts/setup installs poppler-utils");
        }
        Station s;
        const Activity wash = s.store(extras ? washWithExtras(s.akwa) : plainWash(s.akwa));
        QVERIFY(wash.id > 0);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("recu.pdf"));
        ReceiptJob job(*s.t.context, nullptr);
        job.setWash(wash);
        job.setPaperIndex(paper);
        if (print) {
            job.setOutputFile(path);
            await(job.findPrintersNow());
            QVERIFY(job.canPrint());
            await(job.printNow());
        } else {
            await(job.savePdfNow(path));
        }
        settle(*s.t.context, job);
        QCOMPARE(job.errorLine(), QString());
        QVERIFY(!job.doneLine().isEmpty());

        const QString text = runTool(QStringLiteral("pdftotext"), {"-layout", path, "-"});
        const QString all = squeezed(text);
        const QStringList whole = {QStringLiteral("Lavage Étoile"),
                                   QStringLiteral("Akwa"),
                                   QStringLiteral("Reçu de lavage"),
                                   QStringLiteral("Reçu n°"),
                                   WashReceipt::numberFor(wash),
                                   QStringLiteral("5 mars 2025"),
                                   QStringLiteral("10:00"),
                                   wash.plate,
                                   wash.serviceName,
                                   wash.employeeName,
                                   QStringLiteral("Merci de votre visite."),
                                   extras ? QStringLiteral("Mobile money")
                                          : QStringLiteral("Espèces")};
        for (const QString &expected : whole) {
            QVERIFY2(all.contains(squeezed(expected)), qPrintable(expected + "\n" + text));
        }
        QVERIFY2(lineWith(text, QStringLiteral("Montant"))
                     .contains(extras ? QStringLiteral("4000FCFA") : QStringLiteral("1500FCFA")),
                 qPrintable(text));
        QVERIFY2(lineWith(text, wash.serviceName)
                     .endsWith(extras ? QStringLiteral("2500FCFA") : QStringLiteral("1500FCFA")),
                 qPrintable(text));
        if (extras) {
            QVERIFY2(lineWith(text, QStringLiteral("4x4"))
                         .startsWith(squeezed(catalogueText("vehicleType"))),
                     qPrintable(text));
            QVERIFY2(lineWith(text, QStringLiteral("Options")).endsWith(QStringLiteral("Options")),
                     qPrintable(text));
            QVERIFY2(lineWith(text, QStringLiteral("Cire")).endsWith(QStringLiteral("1000FCFA")),
                     qPrintable(text));
            QVERIFY2(
                lineWith(text, QStringLiteral("Aspiration")).endsWith(QStringLiteral("500FCFA")),
                qPrintable(text));
        } else {
            QVERIFY2(!all.contains(QStringLiteral("Options")), qPrintable(text));
            QVERIFY2(!all.contains(squeezed(catalogueText("vehicleType"))), qPrintable(text));
        }

        const QSizeF size = pageSize(path);
        QVERIFY2(qAbs(size.width() - widthMm * 72 / 25.4) < 1.5,
                 qPrintable(QString::number(size.width())));
        if (paper == 2) {
            QVERIFY(qAbs(size.height() - 297 * 72 / 25.4) < 1.5);
        }
        // Every word inside the paper's printable part; a roll cut a little after the last.
        const QList<QRectF> words = wordBoxes(path);
        QVERIFY(words.size() > 20);
        double bottom = 0;
        for (const QRectF &word : words) {
            QVERIFY2(word.left() >= 3 * 72 / 25.4 && word.right() <= size.width() - 3 * 72 / 25.4,
                     qPrintable(QStringLiteral("%1 %2").arg(word.left()).arg(word.right())));
            bottom = std::max(bottom, word.bottom());
        }
        QVERIFY(bottom < size.height());
        if (paper != 2) {
            QVERIFY2(size.height() - bottom < 10 * 72 / 25.4,
                     qPrintable(QStringLiteral("%1 %2").arg(size.height()).arg(bottom)));
        }
        QCOMPARE(runTool(QStringLiteral("pdfinfo"), {path})
                     .contains(QRegularExpression("Pages:\\s+1\\n")),
                 true);
        if (const QByteArray keep = qgetenv("NORVY_RECEIPT_SHOTS"); !keep.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(keep));
            QFile::copy(path, QString::fromLocal8Bit(keep) + "/" +
                                  QString::fromLatin1(QTest::currentDataTag())
                                      .replace(QRegularExpression("[^A-Za-z0-9]+"), "-") +
                                  ".pdf");
        }
    }

    // A file that cannot be written, and a print that cannot go out, are said plainly and
    // leave nothing behind; the wash stays ready for another try.
    void failuresAreSaid() {
        Station s;
        const Activity wash = s.store(washWithExtras(s.akwa));
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("no-such-folder/recu.pdf"));

        ReceiptJob saving(*s.t.context, nullptr);
        saving.setWash(wash);
        await(saving.savePdfNow(missing));
        settle(*s.t.context, saving);
        QCOMPARE(saving.errorLine(), catalogueText("exportFolderNotWritable"));
        QVERIFY(saving.doneLine().isEmpty());

        ReceiptJob printing(*s.t.context, nullptr);
        printing.setWash(wash);
        printing.setOutputFile(missing);
        await(printing.findPrintersNow());
        QTest::ignoreMessage(QtWarningMsg, "QPainter::begin(): Returned false");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused a receipt")));
        await(printing.printNow());
        settle(*s.t.context, printing);
        QVERIFY2(printing.errorLine().contains(missing), qPrintable(printing.errorLine()));
        QVERIFY(printing.errorLine().startsWith(QStringLiteral("L’imprimante")));
        QVERIFY(printing.doneLine().isEmpty());
        QVERIFY(printing.hasWash());
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());

        // A later success clears the error.
        const QString good = dir.filePath(QStringLiteral("recu.pdf"));
        await(saving.savePdfNow(good));
        settle(*s.t.context, saving);
        QCOMPARE(saving.errorLine(), QString());
        QVERIFY(QFile::exists(good));
    }

    // The system without printers: nothing can be printed, and the dialog says why.
    void noPrinter() {
        Station s;
        ReceiptJob job(*s.t.context, nullptr);
        job.setWash(s.store(plainWash(s.akwa)));
        await(job.findPrintersNow());
        if (!job.printers().isEmpty()) {
            QSKIP("this computer has printer queues");
        }
        QVERIFY(!job.canPrint());
        QCOMPARE(job.printersLine(), catalogueText("receiptNoPrinter"));
        job.print(); // ignored: nothing starts
        QVERIFY(!job.running());
    }

    // A log row gives its wash to the receipt: the number is the one the recording computer
    // printed; a row no longer shown gives nothing and keeps the wash chosen before.
    void logRowsGiveTheirWash() {
        Station s;
        const Activity first = s.store(washWithExtras(s.akwa));
        const Activity second = s.store(plainWash(s.akwa));
        OwnerLogModel log(*s.t.context);
        log.setPlace(QVariant(s.akwa));
        QTRY_COMPARE_WITH_TIMEOUT(log.rows()->count(), 2, 10000);
        QVERIFY(log.chooseReceipt(second.id));
        QCOMPARE(log.receipt()->wash()->clientLocalId, second.clientLocalId);
        QCOMPARE(WashReceipt::numberFor(*log.receipt()->wash()),
                 WashReceipt::numberFor(plainWash(0)));
        QVERIFY(log.chooseReceipt(first.id));
        QVERIFY(!log.chooseReceipt(first.id + second.id + 100));
        QCOMPARE(log.receipt()->wash()->clientLocalId, first.clientLocalId);
        QCOMPARE(log.receipt()->washLine(), QStringLiteral("Reçu du lavage LT-204-AB"));
    }

    // A screen left while its receipt is written: the job ends without touching it, and
    // leaves a whole file or none.
    void screenLeftMidJob() {
        Station s;
        const Activity wash = s.store(washWithExtras(s.akwa));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("recu.pdf"));
        auto log = std::make_unique<OwnerLogModel>(*s.t.context);
        log->setPlace(QVariant(s.akwa));
        QTRY_COMPARE_WITH_TIMEOUT(log->rows()->count(), 1, 10000);
        QVERIFY(log->chooseReceipt(wash.id));
        log->receipt()->savePdf(QUrl::fromLocalFile(path));
        QVERIFY(log->receipt()->running());
        log.reset();
        QTRY_COMPARE_WITH_TIMEOUT(s.t.context->background().running(), 0, 30000);
        const QStringList left =
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QVERIFY2(left.isEmpty() || left == QStringList{QStringLiteral("recu.pdf")},
                 qPrintable(left.join(", ")));
        if (!left.isEmpty()) {
            QVERIFY(runTool(QStringLiteral("pdftotext"), {path, "-"}).contains("LT-204-AB"));
        }
    }
};

// A GUI application: the receipts are drawn with fonts.
QTEST_MAIN(TestWashReceipt)
#include "tst_wash_receipt.moc"
