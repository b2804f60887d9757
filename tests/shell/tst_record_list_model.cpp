/*
 * Checks which signals a RecordListModel sends when its whole list is replaced, and what it
 * answers about roles and rows. setRecords fills the model with the old list, attaches a log to
 * its signals, sets the new list and compares the log with the expected lines, then reads the rows
 * back. The order of the lines counts as much as their content, since views apply each signal to
 * the rows left by the one before. rolesAndRows uses a model built without a key role and covers
 * role numbers, undeclared fields and rows out of range.
 */
#include "RecordListModel.h"

#include <QAbstractItemModelTester>
#include <QTest>

using namespace norvy;

using Records = QList<QVariantMap>;

namespace {

// price is a QVariant rather than a number so that a case can pass text in its place.
QVariantMap wash(const QString &id, const QVariant &price = 2000) {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), QStringLiteral("Lavage ") + id},
            {QStringLiteral("price"), price}};
}

} // namespace

// A re-read list reaches the views as the smallest change that keeps rows in place.
class TestRecordListModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void setRecords_data() {
        QTest::addColumn<QString>("keyRole");
        QTest::addColumn<Records>("before");
        QTest::addColumn<Records>("after");
        // Each string must match a line built by connectLog exactly: row ranges are zero-based and
        // inclusive, and count comes last, only when the number of rows differs.
        QTest::addColumn<QStringList>("notifications");
        const QString id = QStringLiteral("id");
        QTest::newRow("same rows read again") << id << Records{wash("a"), wash("b")}
                                              << Records{wash("a"), wash("b")} << QStringList{};
        QTest::newRow("one price changed")
            << id << Records{wash("a"), wash("b")} << Records{wash("a"), wash("b", 2500)}
            << QStringList{"changed 1-1 price"};
        QTest::newRow("a number turned text")
            << id << Records{wash("a")} << Records{wash("a", QStringLiteral("2000"))}
            << QStringList{"changed 0-0 price"};
        QTest::newRow("row added in the middle")
            << id << Records{wash("a"), wash("c")} << Records{wash("a"), wash("b"), wash("c")}
            << QStringList{"inserted 1-1", "count"};
        QTest::newRow("rows added at both ends")
            << id << Records{wash("b")} << Records{wash("a"), wash("b"), wash("c")}
            << QStringList{"inserted 0-0", "inserted 2-2", "count"};
        QTest::newRow("two neighbours removed")
            << id << Records{wash("a"), wash("b"), wash("c"), wash("d")}
            << Records{wash("a"), wash("d")} << QStringList{"removed 1-2", "count"};
        // Rows are numbered as they stand when each signal goes out: removing b from a, b, c
        // leaves a, c, then a changes at row 0 and d lands at row 2. Three rows before and after,
        // so no count line.
        QTest::newRow("removed, changed and added at once")
            << id << Records{wash("a"), wash("b"), wash("c")}
            << Records{wash("a", 1500), wash("c"), wash("d")}
            << QStringList{"removed 1-1", "changed 0-0 price", "inserted 2-2"};
        QTest::newRow("first fill") << id << Records{} << Records{wash("a"), wash("b")}
                                    << QStringList{"inserted 0-1", "count"};
        QTest::newRow("emptied") << id << Records{wash("a"), wash("b")} << Records{}
                                 << QStringList{"removed 0-1", "count"};
        QTest::newRow("kept rows in another order")
            << id << Records{wash("a"), wash("b"), wash("c")}
            << Records{wash("c"), wash("b"), wash("a")} << QStringList{"reset"};
        // A repeated key cannot tell which row is which, so a reset is expected; the size still
        // goes from 1 to 2, so count follows.
        QTest::newRow("a key repeated") << id << Records{wash("a")} << Records{wash("a"), wash("a")}
                                        << QStringList{"reset", "count"};
        // An empty key role pairs rows by index. Row 2 has no partner and goes first; row 1 turns
        // from b to x, and as both cost 2000, price is not among the changed roles.
        QTest::newRow("by position: shorter, last kept row changed")
            << QString() << Records{wash("a"), wash("b"), wash("c")}
            << Records{wash("a"), wash("x")}
            << QStringList{"removed 2-2", "changed 1-1 id,name", "count"};
        QTest::newRow("by position: longer")
            << QString() << Records{wash("a")} << Records{wash("a", 900), wash("b")}
            << QStringList{"changed 0-0 price", "inserted 1-1", "count"};
    }
    void setRecords() {
        QFETCH(QString, keyRole);
        QFETCH(Records, before);
        QFETCH(Records, after);
        QFETCH(QStringList, notifications);
        RecordListModel model({"id", "name", "price"}, keyRole);
        // Attached before the first fill, so the tester checks the model through both updates, not
        // only the logged one.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRecords(before);
        QStringList log;
        const auto record = [&log](const QString &line) { log << line; };
        // Connected after the first fill, whose own signals would otherwise stand in the log.
        connectLog(model, record);
        model.setRecords(after);
        QCOMPARE(log, notifications);
        QCOMPARE(model.count(), after.size());
        QCOMPARE(model.rowCount(), after.size());
        for (int row = 0; row < after.size(); ++row) {
            QCOMPARE(model.get(row), after.at(row));
            QCOMPARE(model.data(model.index(row), Qt::UserRole + 3), after.at(row).value("price"));
        }
    }

    void rolesAndRows() {
        RecordListModel model({"name", "code"});
        const QHash<int, QByteArray> roles{{Qt::UserRole + 1, "name"}, {Qt::UserRole + 2, "code"}};
        QCOMPARE(model.roleNames(), roles);
        QCOMPARE(model.count(), 0);
        model.setRecords({{{"name", "Akwa"}, {"code", "ABC-042"}, {"token", "not a role"}}});
        // Only the named fields reach QML.
        QCOMPARE(model.get(0), (QVariantMap{{"name", "Akwa"}, {"code", "ABC-042"}}));
        QCOMPARE(model.get(1), QVariantMap());
        QCOMPARE(model.get(-1), QVariantMap());
        QCOMPARE(model.data(model.index(0), Qt::UserRole + 2).toString(),
                 QStringLiteral("ABC-042"));
        QVERIFY(!model.data(model.index(0), Qt::UserRole + 3).isValid());
        QVERIFY(!model.data(model.index(0), Qt::DisplayRole).isValid());
    }

private:
    // The connections have no receiver object, so they last as long as the model; the log that
    // record captures by reference must exist whenever the model signals.
    template <typename F> static void connectLog(RecordListModel &model, F record) {
        QObject::connect(&model, &QAbstractItemModel::modelReset, [record] { record("reset"); });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [record](const QModelIndex &, int first, int last) {
                             record(QStringLiteral("inserted %1-%2").arg(first).arg(last));
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [record](const QModelIndex &, int first, int last) {
                             record(QStringLiteral("removed %1-%2").arg(first).arg(last));
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [record, &model](const QModelIndex &from, const QModelIndex &to,
                                          const QList<int> &roles) {
                             QStringList names;
                             // Names keep the order of the signal's role list. An empty list,
                             // which Qt reads as all roles, would log no name and fail the
                             // comparison.
                             for (int role : roles) {
                                 names << QString::fromUtf8(model.roleNames().value(role));
                             }
                             record(QStringLiteral("changed %1-%2 %3")
                                        .arg(from.row())
                                        .arg(to.row())
                                        .arg(names.join(QLatin1Char(','))));
                         });
        QObject::connect(&model, &RecordListModel::countChanged, [record] { record("count"); });
    }
};

QTEST_GUILESS_MAIN(TestRecordListModel)
#include "tst_record_list_model.moc"
