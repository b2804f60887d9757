/*
 * Table-driven Qt tests that pin down how WashPricing turns a service's two JSON texts into a
 * price, a list of commission choices and money amounts. Qt Test calls each slot once per row of
 * the matching slot with the _data suffix, and QFETCH reads the row's columns by name and type.
 * The rows hold raw JSON, so malformed input goes through the same calls as well-formed input. The
 * small helpers build the service and the optional vehicle type that those calls take.
 */
#include "WashPricing.h"

#include <QTest>

using namespace norvy;

namespace {

// Must differ from the empty string, because a vehicle type whose server id is empty is a separate
// case in the tables.
const QString kNone = QStringLiteral("<none>"); // no vehicle type chosen

// Both JSON arguments are stored unparsed, which lets a row pass broken text such as "[{oops"
// straight to the pricing code.
Service service(qint64 price, const QString &vehiclePrices, const QString &commissions) {
    Service s;
    s.id = 1;
    s.name = QStringLiteral("Lavage simple");
    s.price = price;
    s.vehiclePricesJson = vehiclePrices;
    s.commissionOptionsJson = commissions;
    return s;
}

// The vehicle type of a table row: none, or one with that server id (possibly empty).
std::optional<VehicleType> vehicleType(const QString &serverId) {
    if (serverId == kNone) {
        return std::nullopt;
    }
    VehicleType type;
    type.id = 4;
    type.serverId = serverId;
    type.name = QStringLiteral("Berline");
    return type;
}

// The result points into the optional passed in, so that optional must outlive every use. The
// tests keep it in a local variable for this reason; a temporary would leave the pointer dangling.
const VehicleType *pointer(const std::optional<VehicleType> &type) {
    return type ? &*type : nullptr;
}

} // namespace

class TestWashPricing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Row values must match the column types exactly, hence qint64(2500): a plain 2500 is an int
    // and Qt Test would reject it for a qint64 column.
    void servicePrice_data() {
        QTest::addColumn<QString>("vehiclePrices");
        QTest::addColumn<QString>("typeServerId");
        QTest::addColumn<qint64>("price"); // the base price is 2000
        const QString x2500 = QStringLiteral(R"([{"vehicleTypeId":"vt-x","price":2500}])");
        QTest::addRow("per-type price") << x2500 << "vt-x" << qint64(2500);
        QTest::addRow("no vehicle type (—)") << x2500 << kNone << qint64(2000);
        QTest::addRow("another type") << x2500 << "vt-y" << qint64(2000);
        // An empty id never matches, even against an entry whose id is also empty, so 2500 is
        // ignored and the base price stands.
        QTest::addRow("type without server id")
            << QStringLiteral(R"([{"vehicleTypeId":"","price":2500}])") << "" << qint64(2000);
        // A price that is negative, unreadable, null or absent falls back to the base price rather
        // than to zero.
        QTest::addRow("negative") << QStringLiteral(R"([{"vehicleTypeId":"vt-x","price":-5}])")
                                  << "vt-x" << qint64(2000);
        QTest::addRow("non-numeric text")
            << QStringLiteral(R"([{"vehicleTypeId":"vt-x","price":"deux mille"}])") << "vt-x"
            << qint64(2000);
        QTest::addRow("empty text")
            << QStringLiteral(R"([{"vehicleTypeId":"vt-x","price":""}])") << "vt-x" << qint64(2000);
        QTest::addRow("null price") << QStringLiteral(R"([{"vehicleTypeId":"vt-x","price":null}])")
                                    << "vt-x" << qint64(2000);
        QTest::addRow("missing price")
            << QStringLiteral(R"([{"vehicleTypeId":"vt-x"}])") << "vt-x" << qint64(2000);
        // Text is accepted as a price when it holds a number, and the surrounding spaces do not
        // matter.
        QTest::addRow("numeric text")
            << QStringLiteral(R"([{"vehicleTypeId":"vt-x","price":" 1800 "}])") << "vt-x"
            << qint64(1800);
        QTest::addRow("halves upwards")
            << QStringLiteral(R"([{"vehicleTypeId":"vt-x","price":1500.5}])") << "vt-x"
            << qint64(1501);
        QTest::addRow("below a half")
            << QStringLiteral(R"([{"vehicleTypeId":"vt-x","price":1500.49}])") << "vt-x"
            << qint64(1500);
        // Zero is a valid price, unlike a negative one, so it must not be taken for "no price
        // given".
        QTest::addRow("free for the type")
            << QStringLiteral(R"([{"vehicleTypeId":"vt-x","price":0}])") << "vt-x" << qint64(0);
        // The first matching entry decides even when its price is unusable: -5 is rejected and the
        // result is the base 2000, not the 3000 that follows.
        QTest::addRow("only the first entry for the type counts")
            << QStringLiteral(
                   R"([{"vehicleTypeId":"vt-x","price":-5},{"vehicleTypeId":"vt-x","price":3000}])")
            << "vt-x" << qint64(2000);
        QTest::addRow("numeric id compared as text")
            << QStringLiteral(R"([{"vehicleTypeId":7,"price":2500}])") << "7" << qint64(2500);
        QTest::addRow("other elements skipped")
            << QStringLiteral(R"([null,5,{"vehicleTypeId":"vt-x","price":2500}])") << "vt-x"
            << qint64(2500);
        QTest::addRow("empty list") << "[]"
                                    << "vt-x" << qint64(2000);
        QTest::addRow("not JSON") << "[{oops"
                                  << "vt-x" << qint64(2000);
        QTest::addRow("not an array")
            << QStringLiteral(R"({"vehicleTypeId":"vt-x","price":2500})") << "vt-x" << qint64(2000);
    }
    void servicePrice() {
        QFETCH(QString, vehiclePrices);
        QFETCH(QString, typeServerId);
        QFETCH(qint64, price);
        // The 2000 here is the fallback that the table's expected values rely on; change both
        // together.
        const Service s = service(2000, vehiclePrices, QStringLiteral("[]"));
        const auto type = vehicleType(typeServerId);
        QCOMPARE(WashPricing::servicePriceForVehicleType(s, pointer(type)), price);
        // The total starts from the same price; extras add their one price.
        Extra wax;
        wax.id = 1;
        wax.price = 500;
        QCOMPARE(WashPricing::washTotal(&s, pointer(type), {wax}), price + 500);
    }

    // A key reads position:percent:type, with "all" as the last part when the option is not tied
    // to a vehicle type.
    void commissionChoices_data() {
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("typeServerId");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QList<double>>("percents");
        const QString tenAndX =
            QStringLiteral(R"([{"percent":10},{"percent":15,"vehicleTypeId":"vt-x"}])");
        QTest::addRow("type X") << tenAndX << "vt-x" << QStringList{"0:10:all", "1:15:vt-x"}
                                << QList<double>{10, 15};
        QTest::addRow("another type")
            << tenAndX << "vt-y" << QStringList{"0:10:all"} << QList<double>{10};
        QTest::addRow("no vehicle type")
            << tenAndX << kNone << QStringList{"0:10:all"} << QList<double>{10};
        // An option with an empty type id counts as untied, so it is offered and its key ends in
        // "all".
        QTest::addRow("type without server id")
            << QStringLiteral(R"([{"percent":10},{"percent":15,"vehicleTypeId":""}])") << ""
            << QStringList{"0:10:all", "1:15:all"} << QList<double>{10, 15};
        // The option for vt-x is dropped before numbering, so the 10 percent option, second in the
        // JSON, gets position 0.
        QTest::addRow("positions count kept options only")
            << QStringLiteral(R"([{"percent":15,"vehicleTypeId":"vt-x"},{"percent":10}])") << "vt-y"
            << QStringList{"0:10:all"} << QList<double>{10};
        // The position keeps the two keys distinct although percent and type are equal.
        QTest::addRow("same percent at two positions")
            << QStringLiteral(R"([{"percent":10},{"percent":10}])") << kNone
            << QStringList{"0:10:all", "1:10:all"} << QList<double>{10, 10};
        // The key carries the percent as written while the numeric value falls back to 0: "abc"
        // gives key 2:abc:all with percent 0, and null or absent leaves the middle part empty.
        QTest::addRow("decimal, text, unreadable and absent percents")
            << QStringLiteral(R"([{"percent":12.5},{"percent":"7.5"},{"percent":"abc"},)"
                              R"({"percent":null},{}])")
            << kNone << QStringList{"0:12.5:all", "1:7.5:all", "2:abc:all", "3::all", "4::all"}
            << QList<double>{12.5, 7.5, 0, 0, 0};
        // Only the numeric percent is raised; the key still shows -5.
        QTest::addRow("negative percent raised to 0")
            << QStringLiteral(R"([{"percent":-5}])") << kNone << QStringList{"0:-5:all"}
            << QList<double>{0};
        QTest::addRow("no upper clamp") << QStringLiteral(R"([{"percent":150}])") << kNone
                                        << QStringList{"0:150:all"} << QList<double>{150};
        // One null element empties the whole list, including the valid 10 percent option. The
        // vehicle price list differs: there such elements are merely skipped.
        QTest::addRow("null element") << QStringLiteral(R"([{"percent":10},null])") << kNone
                                      << QStringList{} << QList<double>{};
        QTest::addRow("not JSON") << "[{" << kNone << QStringList{} << QList<double>{};
        QTest::addRow("not an array")
            << QStringLiteral(R"({"percent":10})") << kNone << QStringList{} << QList<double>{};
        QTest::addRow("empty") << "[]"
                               << "vt-x" << QStringList{} << QList<double>{};
    }
    void commissionChoices() {
        QFETCH(QString, options);
        QFETCH(QString, typeServerId);
        QFETCH(QStringList, keys);
        QFETCH(QList<double>, percents);
        const Service s = service(2000, QStringLiteral("[]"), options);
        const auto type = vehicleType(typeServerId);
        const QList<CommissionChoice> choices = WashPricing::commissionChoicesFor(s, pointer(type));
        QStringList gotKeys;
        QList<double> gotPercents;
        // Collecting keys and percents in order makes the comparisons cover the number and
        // sequence of choices too.
        for (const CommissionChoice &choice : choices) {
            gotKeys << choice.key;
            gotPercents << choice.percent;
        }
        QCOMPARE(gotKeys, keys);
        QCOMPARE(gotPercents, percents);
    }

    void amounts_data() {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<double>("percent");
        QTest::addColumn<qint64>("commission");
        QTest::addColumn<qint64>("after");
        // 900 * 12.5 / 100 is 112.5, which rounds up to 113 and leaves 787.
        QTest::addRow("900 at 12.5 percent") << qint64(900) << 12.5 << qint64(113) << qint64(787);
        QTest::addRow("a half rounds up") << qint64(10) << 5.0 << qint64(1) << qint64(9);
        // 999 * 0.05 / 100 is 0.4995, just under a half, so the commission is 0.
        QTest::addRow("below a half") << qint64(999) << 0.05 << qint64(0) << qint64(999);
        QTest::addRow("2500 at 10 percent") << qint64(2500) << 10.0 << qint64(250) << qint64(2250);
        QTest::addRow("no commission") << qint64(2500) << 0.0 << qint64(0) << qint64(2500);
        QTest::addRow("negative percent") << qint64(2500) << -10.0 << qint64(0) << qint64(2500);
        // The commission may exceed the total, 1500 on 1000, but the remainder stops at 0 instead
        // of becoming -500.
        QTest::addRow("percent over 100") << qint64(1000) << 150.0 << qint64(1500) << qint64(0);
        QTest::addRow("nothing to share") << qint64(0) << 10.0 << qint64(0) << qint64(0);
    }
    void amounts() {
        QFETCH(qint64, total);
        QFETCH(double, percent);
        QFETCH(qint64, commission);
        QFETCH(qint64, after);
        QCOMPARE(WashPricing::commissionAmount(total, percent), commission);
        // Takes the commission expected by the row, not the computed one, so the subtraction is
        // checked on its own.
        QCOMPARE(WashPricing::amountAfterCommission(total, commission), after);
    }

    // A null service adds nothing, so the total is the extras alone, 500 + 300, and 0 when there
    // are none.
    void totalWithoutService() {
        Extra wax;
        wax.price = 500;
        Extra scent;
        scent.price = 300;
        QCOMPARE(WashPricing::washTotal(nullptr, nullptr, {wax, scent}), qint64(800));
        QCOMPARE(WashPricing::washTotal(nullptr, nullptr, {}), qint64(0));
    }
};

// Generates a main without a GUI application, so no display is needed. The moc include after it is
// required because a Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestWashPricing)
#include "tst_wash_pricing.moc"
