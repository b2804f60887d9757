/*
 * Checks how a wash and a till closing are written as JSON and read back, in the push and the pull
 * form, and which elements are refused. Most cases take the JSON of fullWash or fullClosing,
 * change a few members and hand it to fromJson. A round trip compares the dumped text of what was
 * read with the text that went in. For the table-driven cases Qt Test first runs the slot ending
 * in _data, then the slot of the same name once per row.
 */
#include "ClosingWireForm.h"
#include "WashWire.h"
#include "WireInstant.h"

#include <QTest>

#include <tuple>
#include <utility>

using norvy::ClosingWireForm;
using norvy::WashWire;
using norvy::WireRefusal;
using Json = nlohmann::ordered_json;

namespace {

// The figures agree with each other: 3000 for the service and 500 for the extra make 3500, 10 % of
// that is 350, and 3150 is left. The refusal cases need this wash to be accepted as it stands,
// since they expect the member they change to be the only one at fault.
WashWire fullWash() {
    WashWire w;
    w.clientLocalId = QStringLiteral("w-1");
    w.placeId = QStringLiteral("p-1");
    w.plate = QStringLiteral("LT-4521-A");
    w.vehicleType = QStringLiteral("Berline");
    w.serviceName = QStringLiteral("Lavage complet");
    w.servicePrice = 3000;
    w.extras = Json::array({Json{{"name", "Cire"}, {"price", 500}}});
    w.amount = 3500;
    w.commissionLabel = QStringLiteral("10 %");
    w.commissionAmount = 350;
    w.amountAfterCommission = 3150;
    w.paymentMethod = QStringLiteral("mobile_money");
    w.employeeName = QStringLiteral("Awa");
    w.employeeServerId = QStringLiteral("e-7");
    w.performedAt = QStringLiteral("2025-03-03T13:05:00.000Z");
    w.updatedAt = QStringLiteral("2025-03-03T13:06:00.000Z");
    w.tillId = QStringLiteral("t-1");
    w.tillName = QStringLiteral("Caisse 1");
    return w;
}

// The counted cash is 1000 below the expected cash, so a reader that mixed up the two amounts
// would change the text of the round trip. Such a gap is no ground for refusal.
ClosingWireForm fullClosing() {
    ClosingWireForm c;
    c.clientLocalId = QStringLiteral("c-1");
    c.placeId = QStringLiteral("p-1");
    c.closedAt = QStringLiteral("2025-03-03T19:00:00.000Z");
    c.countedAmount = 15000;
    c.expectedAmount = 16000;
    c.expectedWashes = 8;
    c.employeeName = QStringLiteral("Awa");
    c.employeeServerId = QStringLiteral("e-7");
    c.note = QStringLiteral("Soir « calme »");
    c.updatedAt = c.closedAt;
    c.tillId = QStringLiteral("t-1");
    c.tillName = QStringLiteral("Caisse 1");
    return c;
}

} // namespace

// The forms the program and the cloud both write and read: what one side writes, the other
// reads back whole; an element that is not a whole wash or closing is refused, saying why.
class TestWireForms : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void washRoundTrip() {
        const WashWire sent = fullWash();
        const Json push = sent.toJson();
        const std::optional<WashWire> taken = WashWire::fromJson(push, WashWire::Form::Push);
        QVERIFY(taken);
        // ordered_json keeps members in the order they were added, so equal texts mean the same
        // members, the same values and the same order.
        QCOMPARE(QString::fromStdString(taken->toJson().dump()),
                 QString::fromStdString(push.dump()));

        // The cloud serves it back with its id and stamp: the pull form reads the same wash.
        Json pulled = push;
        // Both members are appended after those of the push, which is also where toJson has to
        // write them for the texts below to match.
        pulled["serverId"] = "s-1";
        pulled["receivedAt"] = "2025-03-03T13:07:00.000Z";
        const std::optional<WashWire> back = WashWire::fromJson(pulled, WashWire::Form::Pull);
        QVERIFY(back);
        QCOMPARE(back->serverId, QStringLiteral("s-1"));
        QCOMPARE(back->receivedAt, QStringLiteral("2025-03-03T13:07:00.000Z"));
        QCOMPARE(QString::fromStdString(back->toJson().dump()),
                 QString::fromStdString(pulled.dump()));
    }

    // Members left out of the push when empty, and the pull's defaults for missing ones.
    void washOptionalMembers() {
        WashWire bare = fullWash();
        // An empty text and an optional without a value are both left out of the push: vehicleType
        // gets the first, commissionLabel the second.
        bare.vehicleType = QString();
        bare.commissionLabel.reset();
        bare.employeeServerId = QString();
        bare.commissionAmount.reset();
        bare.amountAfterCommission.reset();
        const Json push = bare.toJson();
        for (const char *absent : {"vehicleType", "commissionLabel", "employeeServerId"}) {
            QVERIFY2(!push.contains(absent), absent);
        }
        // The amounts are written even without a value: the commission as 0, and what is left
        // after it as the whole amount, 3500.
        QVERIFY(push.at("commissionAmount") == Json(0));
        QVERIFY(push.at("amountAfterCommission") == Json(3500));

        // This pull has no placeId, servicePrice, paymentMethod or extras and is still accepted. A
        // numeric clientLocalId is read as its text, 12 as "12", and a null vehicleType counts as
        // none.
        Json pulled{{"clientLocalId", 12},
                    {"serverId", "s-1"},
                    {"plate", "LT-1"},
                    {"vehicleType", nullptr},
                    {"serviceName", "Lavage"},
                    {"amount", 2000},
                    {"employeeName", "Koffi"},
                    {"performedAt", "2025-03-03T10:00:00+01:00"},
                    {"updatedAt", "2025-03-03T09:00:00.000Z"}};
        const std::optional<WashWire> w = WashWire::fromJson(pulled, WashWire::Form::Pull);
        QVERIFY(w);
        QCOMPARE(w->clientLocalId, QStringLiteral("12"));
        // Missing commission figures stay without a value when read, so "not sent" remains
        // distinct from a commission of 0; the 0 only appears when toJson writes them.
        QVERIFY(!w->vehicleType && !w->commissionAmount && !w->amountAfterCommission);
        QVERIFY(w->extras == Json::array());
        // Kept as sent: the program stores a pulled instant's text unchanged.
        QCOMPARE(w->performedAt, QStringLiteral("2025-03-03T10:00:00+01:00"));
    }

    // A new row must break its own member and no other, because washRefused compares the whole
    // list of refused members. Rows with push set to false are read in the pull form.
    void washRefused_data() {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QByteArray>("value"); // JSON; "-" removes the member
        QTest::addColumn<bool>("push");
        QTest::addRow("no clientLocalId") << "clientLocalId" << QByteArray("-") << true;
        QTest::addRow("clientLocalId a list") << "clientLocalId" << QByteArray("[1]") << false;
        QTest::addRow("too long an id")
            << "clientLocalId" << QByteArray("\"" + QByteArray(201, 'x') + "\"") << true;
        // The place is required on a push only: the pull in washOptionalMembers has none and
        // passes.
        QTest::addRow("push without place") << "placeId" << QByteArray("-") << true;
        QTest::addRow("pull without serverId") << "serverId" << QByteArray("-") << false;
        QTest::addRow("plate a number") << "plate" << QByteArray("5") << true;
        QTest::addRow("plate blank") << "plate" << QByteArray("\"  \"") << true;
        QTest::addRow("plate of 100 KB")
            << "plate" << QByteArray("\"" + QByteArray(100 * 1024, 'A') + "\"") << true;
        // One character more than the 40 that washAtTheBounds gets through. Read as a pull, it
        // shows that the limit holds there as well as on a push.
        QTest::addRow("plate one beyond")
            << "plate" << QByteArray("\"" + QByteArray(41, 'A') + "\"") << false;
        QTest::addRow("no service") << "serviceName" << QByteArray("-") << false;
        QTest::addRow("service name too long")
            << "serviceName" << QByteArray("\"" + QByteArray(501, 's') + "\"") << true;
        // A null is refused for a required member, whereas a null vehicleType is read as none.
        QTest::addRow("no employee") << "employeeName" << QByteArray("null") << true;
        QTest::addRow("vehicle type a number") << "vehicleType" << QByteArray("3") << true;
        QTest::addRow("employee id an object") << "employeeServerId" << QByteArray("{}") << true;
        QTest::addRow("amount as text") << "amount" << QByteArray("\"2000\"") << false;
        QTest::addRow("negative amount") << "amount" << QByteArray("-3500") << true;
        QTest::addRow("fraction of a franc") << "amount" << QByteArray("3500.5") << true;
        // One above the amount that washAtTheBounds gets through; the same goes for the service
        // price of 10000001 further down.
        QTest::addRow("amount beyond the cap") << "amount" << QByteArray("1010000001") << true;
        QTest::addRow("negative commission") << "commissionAmount" << QByteArray("-10") << true;
        QTest::addRow("net as text") << "amountAfterCommission" << QByteArray("\"1\"") << true;
        QTest::addRow("service price beyond") << "servicePrice" << QByteArray("10000001") << true;
        QTest::addRow("extras an object") << "extras" << QByteArray("{}") << true;
        // A fault inside an extras line is reported under "extras", the member of the wash, not
        // under the name or price of the line.
        QTest::addRow("extra without price")
            << "extras" << QByteArray(R"([{"name":"Cire"}])") << true;
        QTest::addRow("extra at a negative price")
            << "extras" << QByteArray(R"([{"name":"Cire","price":-1}])") << false;
        QTest::addRow("extra a list") << "extras" << QByteArray("[[1]]") << true;
        // Builds the list with a comma before each entry but the first; the closing bracket is
        // added in the row itself. 100 entries pass in washAtTheBounds, so 101 is the first count
        // refused.
        QByteArray many = "[";
        for (int i = 0; i < 101; ++i) {
            many += QByteArray(i == 0 ? "" : ",") + R"({"name":"x","price":1})";
        }
        QTest::addRow("101 extras") << "extras" << many + "]" << true;
        QTest::addRow("performedAt not an instant")
            << "performedAt" << QByteArray("\"hier\"") << true;
        // The text has the shape of an instant, but 30 February does not exist, so checking the
        // shape alone would let it through.
        QTest::addRow("performedAt no such day")
            << "performedAt" << QByteArray("\"2025-02-30T10:00:00.000Z\"") << false;
        QTest::addRow("updatedAt missing") << "updatedAt" << QByteArray("-") << false;
    }
    // A pulled wash keeps a negative commission as none; a push of one is refused above.
    void pulledNegativeCommissionIsNone() {
        Json element = fullWash().toJson();
        element["serverId"] = "s-1";
        element["commissionAmount"] = -10;
        const auto wash = WashWire::fromJson(element, WashWire::Form::Pull);
        QVERIFY(wash);
        // The result holds a value of 0; an empty optional would mean that no commission was sent.
        QCOMPARE(wash->commissionAmount, std::optional<double>(0));
    }
    void washRefused() {
        QFETCH(QString, member);
        QFETCH(QByteArray, value);
        QFETCH(bool, push);
        Json element = fullWash().toJson();
        // Set for both forms: the pull requires it, and the push must not object to it, or
        // serverId would show up among the refused fields.
        element["serverId"] = "s-1";
        const std::string key = member.toStdString();
        if (value == "-") {
            element.erase(key);
        } else {
            // Json::parse throws on text that is not JSON, so the "-" marker has to be dealt with
            // before this point.
            element[key] = Json::parse(value.toStdString());
        }
        const auto form = push ? WashWire::Form::Push : WashWire::Form::Pull;
        WireRefusal refusal;
        QVERIFY(!WashWire::fromJson(element, form, &refusal));
        QCOMPARE(refusal.fields(), QStringList{member});
        QVERIFY2(refusal.text().contains(member), qPrintable(refusal.text()));
        QVERIFY(refusal.fieldErrors().at(key).at(0).is_string());
        // A bare text has no members to look up and must still come back as a refusal.
        QVERIFY(!WashWire::fromJson(Json("x"), WashWire::Form::Pull, &refusal));

        // Every member at fault is named, not only the first.
        element["plate"] = 7;
        // Emptied so that names left by the earlier calls cannot satisfy the two checks below.
        refusal = {};
        QVERIFY(!WashWire::fromJson(element, form, &refusal));
        QVERIFY(refusal.fields().contains(member));
        QVERIFY(refusal.fields().contains(QStringLiteral("plate")));
    }

    // The bounds themselves are a wash's: a wash at every limit passes.
    void washAtTheBounds() {
        WashWire w = fullWash();
        w.plate = QString(40, QLatin1Char('A'));
        // The limit on the amount matches the dearest wash the other limits allow: 10,000,000 for
        // the service plus 100 extras at 10,000,000 make 1,010,000,000.
        w.amount = 1'010'000'000;
        w.servicePrice = 10'000'000;
        w.extras = Json::array();
        for (int i = 0; i < 100; ++i) {
            w.extras.push_back(Json{{"name", "Cire"}, {"price", 10'000'000}});
        }
        // The two figures need not add up to the amount: 0 and 0 pass beside 1,010,000,000.
        w.commissionAmount = 0;
        w.amountAfterCommission = 0;
        WireRefusal refusal;
        QVERIFY2(WashWire::fromJson(w.toJson(), WashWire::Form::Push, &refusal),
                 qPrintable(refusal.text()));
    }

    // Members the form does not know are dropped, in the wash and in its extras lines.
    void washUnknownMembersDropped() {
        Json element = fullWash().toJson();
        element["colour"] = "rouge";
        element["extras"] = Json::array({Json{{"name", "Cire"}, {"price", 500}, {"x", {1, 2}}}});
        const std::optional<WashWire> w = WashWire::fromJson(element, WashWire::Form::Push);
        QVERIFY(w);
        const Json written = w->toJson();
        QVERIFY(!written.contains("colour"));
        QCOMPARE(QString::fromStdString(written.at("extras").dump()),
                 QStringLiteral(R"([{"name":"Cire","price":500}])"));
    }

    void closingRoundTrip() {
        const ClosingWireForm sent = fullClosing();
        const Json push = sent.toJson();
        const auto taken = ClosingWireForm::fromJson(push, ClosingWireForm::Form::Push);
        QVERIFY(taken);
        QCOMPARE(QString::fromStdString(taken->toJson().dump()),
                 QString::fromStdString(push.dump()));

        Json pulled = push;
        pulled["serverId"] = "s-9";
        pulled["receivedAt"] = "2025-03-03T20:00:00.000Z";
        const auto back = ClosingWireForm::fromJson(pulled, ClosingWireForm::Form::Pull);
        QVERIFY(back);
        QCOMPARE(QString::fromStdString(back->toJson().dump()),
                 QString::fromStdString(pulled.dump()));

        // Instants come out in the one wire form; a closing without updatedAt is its closedAt;
        // an empty employee id is none.
        pulled["closedAt"] = "2025-03-03T20:00:00+01:00";
        pulled.erase("updatedAt");
        pulled["employeeServerId"] = "";
        const auto normalised = ClosingWireForm::fromJson(pulled, ClosingWireForm::Form::Pull);
        QVERIFY(normalised);
        // 20:00 at +01:00 is 19:00 UTC. A wash differs here: washOptionalMembers expects its
        // performedAt to keep the offset as sent.
        QCOMPARE(normalised->closedAt, QStringLiteral("2025-03-03T19:00:00.000Z"));
        QCOMPARE(normalised->updatedAt, normalised->closedAt);
        QVERIFY(!normalised->employeeServerId);
        // A closing writes null when it has no employee id, where a wash leaves the member out.
        QVERIFY(normalised->toJson().at("employeeServerId").is_null());
    }

    // The till is optional on both forms: left out, the element has none (an older program,
    // a cloud that drops it); a name without an id is no till; a wrong kind is refused.
    void tillMembers_data() {
        QTest::addColumn<bool>("closing");
        QTest::addColumn<QByteArray>("tillId"); // JSON; "-" leaves the member out
        QTest::addColumn<QByteArray>("tillName");
        QTest::addColumn<QString>("readId"); // "!" refused
        QTest::addColumn<QString>("readName");
        for (const bool closing : {false, true}) {
            const char *form = closing ? "closing" : "wash";
            QTest::addRow("%s without till", form)
                << closing << QByteArray("-") << QByteArray("-") << QString() << QString();
            // The spaces around the name are trimmed on reading, so " Caisse 2 " comes back as
            // "Caisse 2".
            QTest::addRow("%s with till", form)
                << closing << QByteArray("\"t-2\"") << QByteArray("\" Caisse 2 \"") << "t-2"
                << "Caisse 2";
            // The name is valid but has no id to go with, so it is dropped and the element is
            // still accepted.
            QTest::addRow("%s with a name only", form)
                << closing << QByteArray("null") << QByteArray("\"Caisse\"") << QString()
                << QString();
            QTest::addRow("%s till id a list", form)
                << closing << QByteArray("[]") << QByteArray("\"Caisse\"") << "!" << QString();
            // A till name of 101 characters refuses the whole element; the till is not merely left
            // out.
            QTest::addRow("%s till name too long", form)
                << closing << QByteArray("\"t-2\"")
                << QByteArray("\"" + QByteArray(101, 'c') + "\"") << "!" << QString();
        }
    }
    void tillMembers() {
        QFETCH(bool, closing);
        QFETCH(QByteArray, tillId);
        QFETCH(QByteArray, tillName);
        QFETCH(QString, readId);
        QFETCH(QString, readName);
        // Both samples already carry till t-1, so a row without a till has to erase the members
        // rather than just not set them.
        Json element = closing ? fullClosing().toJson() : fullWash().toJson();
        for (const auto &[key, value] : {std::pair{"tillId", tillId}, {"tillName", tillName}}) {
            if (value == "-") {
                element.erase(key);
            } else {
                element[key] = Json::parse(value.toStdString());
            }
        }
        QString id;
        QString name;
        bool read = false;
        if (closing) {
            const auto c = ClosingWireForm::fromJson(element, ClosingWireForm::Form::Push);
            if ((read = c.has_value())) {
                std::tie(id, name) = std::pair{c->tillId, c->tillName};
                // Writing the element again must give a tillId only if one was read, so a till
                // dropped for want of an id does not reappear.
                QCOMPARE(c->toJson().contains("tillId"), !id.isEmpty());
            }
        } else {
            const auto w = WashWire::fromJson(element, WashWire::Form::Push);
            if ((read = w.has_value())) {
                std::tie(id, name) = std::pair{w->tillId, w->tillName};
                QCOMPARE(w->toJson().contains("tillId"), !id.isEmpty());
            }
        }
        // For a "!" row nothing was read and id and name are still empty, which is why they are
        // compared only after a successful read.
        QCOMPARE(read, readId != QStringLiteral("!"));
        if (read) {
            QCOMPARE(id, readId);
            QCOMPARE(name, readName);
        }
    }

    // These rows are all read as a push and their values always parsed: there is no "-" marker
    // here, so a missing place is given as an empty text.
    void closingRefused_data() {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QByteArray>("value");
        QTest::addRow("negative count") << "countedAmount" << QByteArray("-5");
        QTest::addRow("fraction of a franc") << "countedAmount" << QByteArray("10.5");
        QTest::addRow("count as text") << "countedAmount" << QByteArray("\"15000\"");
        // The ceiling is lower than that of a wash: as a wash's amount, 100000001 would be within
        // the limit.
        QTest::addRow("beyond the cap") << "expectedAmount" << QByteArray("100000001");
        QTest::addRow("washes beyond the cap") << "expectedWashes" << QByteArray("10000001");
        QTest::addRow("blank employee") << "employeeName" << QByteArray("\" \"");
        QTest::addRow("employee id a number") << "employeeServerId" << QByteArray("12");
        QTest::addRow("closedAt not an instant") << "closedAt" << QByteArray("\"hier\"");
        // A closing without updatedAt falls back on closedAt, but one whose updatedAt is of the
        // wrong kind is refused.
        QTest::addRow("updatedAt a list") << "updatedAt" << QByteArray("[]");
        QTest::addRow("note an object") << "note" << QByteArray("{}");
        QTest::addRow("note too long")
            << "note" << QByteArray("\"" + QByteArray(10001, 'n') + "\"");
        QTest::addRow("push without place") << "placeId" << QByteArray("\"\"");
    }
    void closingRefused() {
        QFETCH(QString, member);
        QFETCH(QByteArray, value);
        Json element = fullClosing().toJson();
        element[member.toStdString()] = Json::parse(value.toStdString());
        WireRefusal refusal;
        QVERIFY(!ClosingWireForm::fromJson(element, ClosingWireForm::Form::Push, &refusal));
        QCOMPARE(refusal.fields(), QStringList{member});
        QVERIFY2(refusal.text().contains(member), qPrintable(refusal.text()));
    }

    // fromStored turns a readable instant into UTC with milliseconds, 14:05 at +01:00 becoming
    // 13:05, and hands back any other text unchanged. Its result alone therefore does not prove
    // that the text was an instant; read does, by giving no value for such a text.
    void instantForm() {
        QCOMPARE(norvy::WireInstant::fromStored(QStringLiteral("2025-03-03T14:05:00+01:00")),
                 QStringLiteral("2025-03-03T13:05:00.000Z"));
        QCOMPARE(norvy::WireInstant::fromStored(QStringLiteral("plus tard")),
                 QStringLiteral("plus tard"));
        QVERIFY(!norvy::WireInstant::read(QStringLiteral("plus tard")));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc include that follows
// is required because a class with Q_OBJECT is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestWireForms)
#include "tst_wire_forms.moc"
