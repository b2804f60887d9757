/*
 * Drives the owner's services and extras screen against a scripted server, a reference cloud
 * process and the real window, and checks three things together: what is sent, what is stored
 * locally and what the screen says. A Device or a Program prepares the signed-in state and the
 * local rows; OwnerServicesModel then loads a place, opens a draft, and saves, creates or removes.
 * Most tests await the model's Now methods, so requests and rows can be compared as soon as a call
 * returns. Rows are addressed by position, which makes the order of insertion part of the fixture.
 * A local row needs a server id before the cloud can be asked to change it.
 */
#include "ActivityJournal.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "CloudApi.h"
#include "Connectivity.h"
#include "DevCloudProcess.h"
#include "LocalDb.h"
#include "OwnerAccount.h"
#include "OwnerServicesModel.h"
#include "Program.h"
#include "RecordListModel.h"
#include "Router.h"
#include "ScriptedServer.h"
#include "ServiceDraft.h"
#include "Session.h"
#include "TestSupport.h"
#include "TextCatalogue.h"
#include "WashRecordForm.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace norvy;
using norvy::test::await;
using norvy::test::DevCloudProcess;
using norvy::test::Program;
using norvy::test::ScriptedServer;
using norvy::test::TempContext;

namespace {

// These three lines are written out in full, not read from the text catalogue, so a change of
// wording there makes these tests fail.
const QString kNoServerId =
    QStringLiteral("Donnée non liée au nuage. Utilisez « Recharger le catalogue » dans Réglages.");
const QString kSaved = QStringLiteral("Modifications enregistrées.");
const QString kInvalidItem = QStringLiteral("Indiquez un nom et un prix valide (≥ 0).");

// A signed-in owner's device: Akwa with three vehicle types (the last never reached the
// cloud), a service with per-type prices and commissions, a service and an extra without
// server id; Deido, a place that never reached the cloud.
struct Device {
    TempContext t;
    qint64 akwa = 0;
    qint64 deido = 0;

    // The base URL points the context at the test's own server, and a non-empty token makes the
    // owner signed in. Both are in place before a model is built.
    explicit Device(const QString &baseUrl) {
        t.context->setConfiguredApiBaseUrl(baseUrl);
        await(t.context->session().setTokens(QStringLiteral("tok"), QString()));
        CatalogRepository repo(t.db());
        akwa = await(repo.insertPlace("p1", "c1", "Lavo", "Akwa", "A-1"));
        // The order gives the positions used throughout: Berline 0, SUV 1, Pick-up 2. Pick-up's
        // empty server id means that the cloud does not know it, so nothing sent can name it.
        await(repo.insertVehicleType(akwa, "vt-x", "Berline"));
        await(repo.insertVehicleType(akwa, "vt-y", "SUV"));
        await(repo.insertVehicleType(akwa, QString(), "Pick-up"));
        // "vt-gone" matches none of the vehicle types above. It appears in a price and in a
        // commission option, because the draft treats the two differently: the price is hidden,
        // while the option stays as a row.
        const Json perType =
            Json::parse(R"([{"vehicleTypeId":"vt-x","price":2500},{"vehicleTypeId":"vt-gone",)"
                        R"("price":9000}])");
        const Json options = Json::parse(R"([{"percent":10},{"percent":15,"vehicleTypeId":"vt-y"},)"
                                         R"({"percent":20,"vehicleTypeId":"vt-gone"}])");
        await(repo.insertService(akwa, "s1", "Lavage complet", 3000, perType, options));
        // Position 1 among the services, and again among the extras below, is a row without a
        // server id. Position 0 is one that the cloud knows.
        await(
            repo.insertService(akwa, QString(), "Aspiration", 1000, Json::array(), Json::array()));
        await(repo.insertExtra(akwa, "x1", "Cire", 500));
        await(repo.insertExtra(akwa, QString(), "Parfum", 300));
        deido = await(repo.insertPlace(QString(), "c1", "Lavo", "Deido", "D-2"));
    }

    QList<SqlRow> rows(const QString &sql) { return await(t.db().select(sql)); }
    // Ordered by local id, so first() is the service inserted first and last() is the one just
    // created.
    QList<SqlRow> services() {
        return rows(QStringLiteral("SELECT server_id, name, price, vehicle_prices_json, "
                                   "commission_options_json FROM services ORDER BY id"));
    }
};

// The JSON body of a recorded request.
Json bodyOf(const QByteArray &request) {
    // A blank line ends the headers, and the 4 skips its two line breaks. A body such as
    // {"price":1500} is then parsed alone.
    const QByteArray body = request.mid(request.indexOf("\r\n\r\n") + 4);
    return Json::parse(body.toStdString());
}

QByteArray requestLine(const QByteArray &request) {
    return request.left(request.indexOf("\r\n"));
}

// Turns the values to text whatever their type, so numbers and flags compare as "500" or "true". A
// record without the role gives an empty string and keeps its place.
QStringList column(const RecordListModel *list, const QString &role) {
    QStringList values;
    for (const QVariantMap &record : list->records()) {
        values << record.value(role).toString();
    }
    return values;
}

} // namespace

// The window is used only in throughTheScreen; the other tests talk to the model directly. Each
// test makes its own server and database, so none depends on rows left by another.
class TestOwnerServices : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readingThePlace() {
        ScriptedServer server(ScriptedServer::json("200 OK", "{}"));
        Device d(server.baseUrl());
        OwnerServicesModel screen(*d.t.context);
        QVERIFY(!screen.hasPlace());
        await(screen.loadPlaceNow(d.akwa));
        QVERIFY(screen.hasPlace());
        QCOMPARE(column(screen.services(), "name"), QStringList({"Lavage complet", "Aspiration"}));
        // Services show a grouped price with its currency, while the extras below give bare
        // digits, since an extra's price is edited in its own row.
        QCOMPARE(column(screen.services(), "priceText"),
                 QStringList({"3\u202F000 F CFA", "1\u202F000 F CFA"}));
        QCOMPARE(column(screen.extras(), "name"), QStringList({"Cire", "Parfum"}));
        QCOMPARE(column(screen.extras(), "price"), QStringList({"500", "300"}));

        // The view dialog: stored values; the removed type's price is not shown, its
        // commission option is a row of its own.
        screen.openService(0, false);
        QVERIFY(screen.serviceOpen() && !screen.serviceEditable());
        ServiceDraft *draft = screen.serviceDraft();
        QCOMPARE(draft->name(), QStringLiteral("Lavage complet"));
        QCOMPARE(draft->price(), QStringLiteral("3000"));
        QCOMPARE(column(draft->prices(), "name"), QStringList({"Berline", "SUV", "Pick-up"}));
        // There is one line per vehicle type, filled from the matching stored price: vt-x gives
        // Berline 2500. The other two have no stored price and stay blank rather than showing the
        // base price of 3000.
        QCOMPARE(column(draft->prices(), "text"), QStringList({"2500", "", ""}));
        QCOMPARE(column(draft->commissions(), "percent"), QStringList({"10", "15", "20"}));
        // Index 0 is the entry for every type, so vehicle type n has index n + 1 and SUV is 2. The
        // option of the removed type also has index 0; only the removedType flag tells it from a
        // real "Tous types".
        QCOMPARE(column(draft->commissions(), "typeIndex"), QStringList({"0", "2", "0"}));
        QCOMPARE(column(draft->commissions(), "removedType"),
                 QStringList({"false", "false", "true"}));
        QCOMPARE(column(draft->commissions(), "typeLabel"),
                 QStringList({"Tous types", "SUV", "Type de véhicule retiré"}));
        QCOMPARE(column(draft->vehicleTypeChoices(), "label"),
                 QStringList({"Tous types", "Berline", "SUV", "Pick-up"}));
        await(screen.saveServiceNow()); // view mode saves nothing
        QVERIFY(server.requests.isEmpty());
        screen.closeService();
        QVERIFY(!screen.serviceOpen());

        // A place change keeps the lines and the new-extra row; no place hides the sections.
        screen.setNewExtraName(QStringLiteral("Jantes"));
        // Refused before any request, because position 1 has no server id. This puts an error on
        // the screen whose survival is checked after the change of place.
        await(screen.saveExtraNow(1)); // Parfum has no server id
        QCOMPARE(screen.error(), kNoServerId);
        await(screen.loadPlaceNow(d.deido));
        QCOMPARE(screen.services()->count(), 0);
        QCOMPARE(screen.error(), kNoServerId);
        QCOMPARE(screen.newExtraName(), QStringLiteral("Jantes"));
        // No place is a state of its own, different from Deido, a place with empty lists: here
        // hasPlace() turns false as well.
        await(screen.loadPlaceNow(std::nullopt));
        QVERIFY(!screen.hasPlace());
        QCOMPARE(screen.extras()->count(), 0);
    }

    void savingAService() {
        ScriptedServer server(ScriptedServer::json("200 OK", "{}"));
        Device d(server.baseUrl());
        OwnerServicesModel screen(*d.t.context);
        await(screen.loadPlaceNow(d.akwa));
        screen.openService(0, true);
        ServiceDraft *draft = screen.serviceDraft();
        // Spaces at both ends are cut, while the double space inside the name is kept, in what is
        // sent and in what is stored.
        draft->setName(QStringLiteral("  Lavage  premium "));
        // Spaces between digits are accepted as grouping, so this reads 1500. Percents accept a
        // decimal comma as well: "12,5" further down is sent as 12.5.
        draft->setPrice(QStringLiteral("1 500"));
        draft->setTypePrice(0, QStringLiteral(" "));     // Berline: blank, left out
        draft->setTypePrice(1, QStringLiteral("4 000")); // SUV
        draft->setTypePrice(2, QStringLiteral("99"));    // Pick-up has no server id
        draft->setCommissionPercent(0, QStringLiteral("12,5"));
        draft->chooseCommissionType(1, 0); // 15 % now for every type
        // The stored service already has three options at 0, 1 and 2, so the ones added here take
        // positions 3, 4 and 5.
        draft->addCommission();
        draft->setCommissionPercent(3, QStringLiteral("5"));
        draft->chooseCommissionType(3, 1);
        draft->addCommission();
        draft->setCommissionPercent(4, QStringLiteral("5"));
        draft->chooseCommissionType(4, 1); // the same option twice: both sent
        draft->addCommission();            // an empty percent: left out
        // The percent set on the next line is what sends this option: it leaves last, as a bare
        // 100 without a vehicle type.
        draft->chooseCommissionType(5, 3); // Pick-up, no server id: every type
        draft->setCommissionPercent(5, QStringLiteral("100"));
        await(screen.saveServiceNow());

        QCOMPARE(screen.error(), QString());
        QCOMPARE(screen.success(), kSaved);
        QVERIFY(!screen.serviceOpen());
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(requestLine(server.requests.first()),
                 QByteArray("PATCH /owner/services/s1 HTTP/1.1"));
        const Json sent = bodyOf(server.requests.first());
        // The options keep the order of their rows. The removed type's 20 % goes back with its id
        // although nobody touched it, so saving some other change does not drop it or turn it into
        // an option for every type.
        const Json expected = Json::parse(
            R"({"name":"Lavage  premium","price":1500,)"
            R"("vehiclePrices":[{"vehicleTypeId":"vt-y","price":4000}],)"
            R"("commissionOptions":[{"percent":12.5},{"percent":15},)"
            R"({"percent":20,"vehicleTypeId":"vt-gone"},)"
            R"({"percent":5,"vehicleTypeId":"vt-x"},{"percent":5,"vehicleTypeId":"vt-x"},)"
            R"({"percent":100}]})");
        // Both sides are compared as text, which also tells 1500 from 1500.0.
        QCOMPARE(QString::fromStdString(sent.dump()), QString::fromStdString(expected.dump()));

        // Stored: the price and both lists as sent.
        const SqlRow row = d.services().first();
        // The server answered with an empty object, so these values can only come from what was
        // sent. A creation differs: its row is filled from the answer.
        QCOMPARE(row.value("name").toString(), QStringLiteral("Lavage  premium"));
        QCOMPARE(row.value("price").toLongLong(), 1500);
        QCOMPARE(row.value("vehicle_prices_json").toString(),
                 QString::fromStdString(expected["vehiclePrices"].dump()));
        QCOMPARE(row.value("commission_options_json").toString(),
                 QString::fromStdString(expected["commissionOptions"].dump()));
        QCOMPARE(column(screen.services(), "priceText").first(),
                 QStringLiteral("1\u202F500 F CFA"));

        // Per-type fields all blank and the removed type's option dropped on purpose.
        screen.openService(0, true);
        // The draft pointer taken before the first save is used again: reopening the dialog
        // refills the same object.
        draft->setTypePrice(1, QString());
        draft->removeCommission(2);
        await(screen.saveServiceNow());
        const Json second = bodyOf(server.requests.at(1));
        // An empty list is sent, not left out, so the cloud is told that no per-type price
        // remains.
        QCOMPARE(QString::fromStdString(second["vehiclePrices"].dump()), QStringLiteral("[]"));
        QVERIFY(second["commissionOptions"].dump().find("vt-gone") == std::string::npos);
        // Six options were stored by the first save, and one was removed.
        QCOMPARE(second["commissionOptions"].size(), std::size_t(5));
    }

    // Every price and percent goes through the same reading; nothing is sent for a refusal,
    // and one line asks for a valid name and price whatever was refused.
    void validation_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("typePrice");
        QTest::addColumn<QString>("percent");
        // A single flag is enough because the rules do not differ by field: a refused name, price,
        // type price or percent leaves the same message and the same state.
        QTest::addColumn<bool>("refused"); // by the one price rule; every refusal reads alike
        QTest::addRow("all valid") << "Lavage"
                                   << "1500"
                                   << "2 000"
                                   << "12,5" << false;
        QTest::addRow("empty price reads 0") << "Lavage"
                                             << ""
                                             << ""
                                             << "" << false;
        QTest::addRow("100 percent") << "Lavage"
                                     << "1500"
                                     << ""
                                     << "100" << false;
        // 100 is the highest percent accepted, as the row before shows; half a point more is
        // refused. Percents may have decimals and prices may not, so "12,5" passes as a percent
        // while "2000,5" fails as a price.
        QTest::addRow("above 100 percent") << "Lavage"
                                           << "1500"
                                           << ""
                                           << "100,5" << true;
        QTest::addRow("negative percent") << "Lavage"
                                          << "1500"
                                          << ""
                                          << "-1" << true;
        QTest::addRow("blank name") << "   "
                                    << "1500"
                                    << ""
                                    << "" << true;
        QTest::addRow("letters in the price") << "Lavage"
                                              << "abc"
                                              << ""
                                              << "" << true;
        // A point is not read as grouping, only spaces are. This text is refused rather than taken
        // as 1000 or as 1.
        QTest::addRow("grouping points") << "Lavage"
                                         << "1.000,50"
                                         << ""
                                         << "" << true;
        QTest::addRow("negative price") << "Lavage"
                                        << "-500"
                                        << ""
                                        << "" << true;
        QTest::addRow("cents") << "Lavage"
                               << "1500.50"
                               << ""
                               << "" << true;
        QTest::addRow("twelve digits") << "Lavage"
                                       << "100000000000"
                                       << ""
                                       << "" << true;
        QTest::addRow("second comma in a type price") << "Lavage"
                                                      << "1500"
                                                      << "1,2,3"
                                                      << "" << true;
        QTest::addRow("negative type price") << "Lavage"
                                             << "1500"
                                             << "-5"
                                             << "" << true;
        QTest::addRow("type price with cents") << "Lavage"
                                               << "1500"
                                               << "2000,5"
                                               << "" << true;
    }
    void validation() {
        QFETCH(QString, name);
        QFETCH(QString, price);
        QFETCH(QString, typePrice);
        QFETCH(QString, percent);
        QFETCH(bool, refused);
        const bool sent = !refused;
        // A creation needs an answer with an id, since the new local row is made from it. The
        // expected success rests on this body, not on the values typed.
        const QByteArray created =
            R"({"id":"s9","name":"Lavage","price":1500,"vehiclePrices":[],"commissionOptions":[]})";
        ScriptedServer server(
            {ScriptedServer::json("200 OK", "{}"), ScriptedServer::json("201 Created", created)});
        Device d(server.baseUrl());
        OwnerServicesModel screen(*d.t.context);
        await(screen.loadPlaceNow(d.akwa));
        // Run before the drafts, it sets the success line that a later refusal must leave alone.
        // Its request is not counted, because the loop takes its own starting count each time.
        await(screen.saveExtraNow(0)); // a success line to keep
        QCOMPARE(screen.success(), kSaved);
        const int before = d.services().size();

        // The edit dialog and the create dialog read alike.
        for (const bool creating : {false, true}) {
            ServiceDraft *draft = creating ? screen.createDraft() : screen.serviceDraft();
            if (creating) {
                screen.openCreate();
            } else {
                screen.openService(0, true);
            }
            draft->setName(name);
            draft->setPrice(price);
            draft->setTypePrice(0, typePrice);
            // The edited service brings three stored options and the new one none. Both are
            // reduced to a single row, so the percent under test is the only one that can cause a
            // refusal.
            while (draft->commissions()->count() > 0) {
                draft->removeCommission(0);
            }
            draft->addCommission();
            draft->setCommissionPercent(0, percent);
            const qsizetype requests = server.requests.size();
            if (creating) {
                await(screen.createNow());
            } else {
                await(screen.saveServiceNow());
            }
            QCOMPARE(server.requests.size(), requests + (sent ? 1 : 0));
            if (sent) {
                QCOMPARE(screen.error(), QString());
                QCOMPARE(screen.success(), kSaved);
                QVERIFY(!screen.createOpen() && !screen.serviceOpen());
                // A successful save has already closed the dialog. Only a refusal leaves one open,
                // and it is closed at the end of the pass.
                continue;
            }
            QCOMPARE(screen.error(), kInvalidItem);
            QCOMPARE(screen.success(), kSaved); // a refusal here keeps the last success
            QVERIFY(creating ? screen.createOpen() : screen.serviceOpen());
            // The draft keeps the text as typed, not a trimmed or parsed form: "1.000,50" or a
            // name of three spaces is still there to be corrected.
            QCOMPARE(draft->name(), name);
            QCOMPARE(draft->price(), price);
            QCOMPARE(column(draft->commissions(), "percent"), QStringList({percent}));
            creating ? screen.closeCreate() : screen.closeService();
        }
        // Editing changes a row in place, so only a successful creation adds one. With a refusal
        // the count stays as it was.
        QCOMPARE(d.services().size(), before + (sent ? 1 : 0));
    }

    // The extras follow the same rule and say it the same way, on a saved row as on the new one.
    void extrasValidation_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("price");
        QTest::addColumn<bool>("refused");
        QTest::addRow("valid") << " Cire "
                               << "1 500" << false;
        QTest::addRow("empty price reads 0") << "Cire"
                                             << "" << false;
        QTest::addRow("blank name") << "  "
                                    << "500" << true;
        QTest::addRow("letters") << "Cire"
                                 << "abc" << true;
        QTest::addRow("negative") << "Cire"
                                  << "-500" << true;
        QTest::addRow("cents") << "Cire"
                               << "500,5" << true;
        QTest::addRow("twelve digits") << "Cire"
                                       << "100000000000" << true;
    }
    void extrasValidation() {
        QFETCH(QString, name);
        QFETCH(QString, price);
        QFETCH(bool, refused);
        ScriptedServer server(
            {ScriptedServer::json("200 OK", "{}"),
             ScriptedServer::json("201 Created", R"({"id":"x9","name":"Cire","price":1500})")});
        Device d(server.baseUrl());
        OwnerServicesModel screen(*d.t.context);
        await(screen.loadPlaceNow(d.akwa));

        // Position 0 is Cire, which has a server id, so a refusal here can come only from the
        // values.
        screen.setExtraName(0, name);
        screen.setExtraPrice(0, price);
        await(screen.saveExtraNow(0));
        // A successful save leaves the error line empty. In a refused row the same message comes
        // from the saved extra and then from the new one.
        QCOMPARE(screen.error(), refused ? kInvalidItem : QString());
        screen.setNewExtraName(name);
        screen.setNewExtraPrice(price);
        await(screen.createExtraNow());
        QCOMPARE(screen.error(), refused ? kInvalidItem : QString());
        // One request for the saved extra and one for the new one. A refusal is decided before
        // anything is sent, so the count then stays at 0.
        QCOMPARE(server.requests.size(), refused ? 0 : 2);
        if (refused) {
            QCOMPARE(screen.newExtraName(), name); // kept for a second try
        }
    }

    void creatingFromTheCloudsAnswer() {
        // The cloud stores its own form of what was sent; the local row follows the answer.
        const QByteArray answer = R"({"id":"s9","name":"Lavage cloud","price":2500.5,)"
                                  R"("vehiclePrices":[{"vehicleTypeId":"vt-x","price":3000.4}],)"
                                  R"("commissionOptions":[{"percent":7.5}]})";
        ScriptedServer server(ScriptedServer::json("201 Created", answer));
        Device d(server.baseUrl());
        OwnerServicesModel screen(*d.t.context);
        await(screen.loadPlaceNow(d.akwa));
        screen.openCreate();
        ServiceDraft *draft = screen.createDraft();
        // A new draft still lists the place's vehicle types, with blank prices, but it starts
        // without a commission option.
        QCOMPARE(column(draft->prices(), "text"), QStringList({"", "", ""}));
        QCOMPARE(draft->commissions()->count(), 0);
        draft->setName(QStringLiteral(" Lavage "));
        draft->setPrice(QStringLiteral("2 500"));
        draft->setTypePrice(0, QStringLiteral("3000"));
        draft->addCommission();
        draft->setCommissionPercent(0, QStringLiteral("7,5"));
        await(screen.createNow());

        // The path holds the place's server id, p1, not its local number. This is why a place that
        // never reached the cloud cannot take a new service.
        QCOMPARE(requestLine(server.requests.first()),
                 QByteArray("POST /owner/places/p1/services HTTP/1.1"));
        QCOMPARE(QString::fromStdString(bodyOf(server.requests.first()).dump()),
                 QStringLiteral(R"({"name":"Lavage","price":2500,)"
                                R"("vehiclePrices":[{"vehicleTypeId":"vt-x","price":3000}],)"
                                R"("commissionOptions":[{"percent":7.5}]})"));
        const SqlRow row = d.services().last();
        QCOMPARE(row.value("server_id").toString(), QStringLiteral("s9"));
        QCOMPARE(row.value("name").toString(), QStringLiteral("Lavage cloud"));
        // The local price is a whole number, so the answer's 2500.5 is rounded to 2501. The
        // per-type price below is stored as the JSON received and keeps its 3000.4.
        QCOMPARE(row.value("price").toLongLong(), 2501);
        QCOMPARE(row.value("vehicle_prices_json").toString(),
                 QStringLiteral(R"([{"vehicleTypeId":"vt-x","price":3000.4}])"));
        QCOMPARE(row.value("commission_options_json").toString(),
                 QStringLiteral(R"([{"percent":7.5}])"));
        QVERIFY(!screen.createOpen());
        QCOMPARE(screen.success(), kSaved);
        QCOMPARE(draft->name(), QString()); // emptied for the next one
        QCOMPARE(draft->price(), QString());
        QCOMPARE(draft->commissions()->count(), 0);
        // The list is read again after the creation, so the new row shows the cloud's name and not
        // the "Lavage" that was typed.
        QCOMPARE(column(screen.services(), "name").last(), QStringLiteral("Lavage cloud"));
    }

    // A refusal or a lost connection: the message, the dialog and its values, no local change.
    // A refusal the cloud explains reads in its words, whatever its status.
    void failures_data() {
        QTest::addColumn<QByteArray>("answer"); // empty: nobody listens
        QTest::addColumn<QString>("message");
        // The error is a plain text in the body, so it is shown as it is. An empty object, in the
        // next row, falls back to the catalogue's line for a conflict.
        QTest::addRow("refused") << ScriptedServer::json("409 Conflict",
                                                         R"({"error":"Service utilisé"})")
                                 << QStringLiteral("Service utilisé");
        QTest::addRow("refused without a word")
            << ScriptedServer::json("409 Conflict", "{}") << catalogueText("failureConflict");
        // Here the error is an object rather than a text, so there are no words to show and the
        // general validation line is used.
        QTest::addRow("validation body")
            << ScriptedServer::json("400 Bad Request",
                                    R"({"code":"VALIDATION_ERROR","error":{"fieldErrors":{}}})")
            << catalogueText("authErrorValidation");
        // An empty answer is the mark that makes the test close its server, so this row meets a
        // refused connection instead of a reply.
        QTest::addRow("no cloud") << QByteArray() << catalogueText("authErrorNetwork");
    }
    void failures() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, message);
        // Held by pointer so that it can be destroyed before the first request. Its address is
        // read beforehand, because the device still needs a URL that leads to a closed port.
        auto server = std::make_unique<ScriptedServer>(answer);
        const QString baseUrl = server->baseUrl();
        if (answer.isEmpty()) {
            server.reset(); // the port is closed: the connection is refused
        }
        Device d(baseUrl);
        OwnerServicesModel screen(*d.t.context);
        await(screen.loadPlaceNow(d.akwa));
        const QList<SqlRow> before = d.services();
        // Complete rows are taken, so a change in some other column of an extra would show as well
        // as a change of name or price.
        const QList<SqlRow> extrasBefore = d.rows(QStringLiteral("SELECT * FROM extras"));

        screen.openCreate();
        screen.createDraft()->setName(QStringLiteral("Lavage moteur"));
        screen.createDraft()->setPrice(QStringLiteral("4000"));
        screen.createDraft()->setTypePrice(1, QStringLiteral("5000"));
        screen.createDraft()->addCommission();
        screen.createDraft()->setCommissionPercent(0, QStringLiteral("10"));
        await(screen.createNow());
        QCOMPARE(screen.error(), message);
        QVERIFY(screen.createOpen());
        // The busy state must end on failure too, or the owner could not try again from the dialog
        // that stayed open.
        QVERIFY(!screen.busy());
        QCOMPARE(screen.createDraft()->name(), QStringLiteral("Lavage moteur"));
        QCOMPARE(column(screen.createDraft()->prices(), "text"), QStringList({"", "5000", ""}));
        QCOMPARE(column(screen.createDraft()->commissions(), "percent"), QStringList({"10"}));
        screen.closeCreate();

        screen.openService(0, true);
        screen.serviceDraft()->setPrice(QStringLiteral("1"));
        await(screen.saveServiceNow());
        QCOMPARE(screen.error(), message);
        QVERIFY(screen.serviceOpen());
        QCOMPARE(screen.serviceDraft()->price(), QStringLiteral("1"));
        screen.closeService();

        screen.setExtraPrice(0, QStringLiteral("900"));
        await(screen.saveExtraNow(0));
        QCOMPARE(screen.error(), message);
        // The typed 900 stays on screen although the stored price is still 500. The comparison
        // with the rows taken at the start shows that the edit was not written.
        QCOMPARE(column(screen.extras(), "price").first(), QStringLiteral("900"));
        screen.setNewExtraName(QStringLiteral("Jantes"));
        screen.setNewExtraPrice(QStringLiteral("700"));
        await(screen.createExtraNow());
        QCOMPARE(screen.error(), message);
        QCOMPARE(screen.newExtraName(), QStringLiteral("Jantes"));

        screen.askRemoveService(0);
        await(screen.removeNow());
        QCOMPARE(screen.error(), message);
        // A removal that the cloud refuses keeps its question open, like the other dialogs. A row
        // without a server id behaves differently: its question closes.
        QVERIFY(screen.removalOpen());

        // The comparison comes after the five attempts, so it covers creation, editing and removal
        // together: the local tables change only after the cloud has agreed.
        QCOMPARE(d.services(), before);
        QCOMPARE(d.rows(QStringLiteral("SELECT * FROM extras")), extrasBefore);
    }

    void orderOfChecks() {
        ScriptedServer server(ScriptedServer::json("200 OK", "{}"));
        Device d(server.baseUrl());
        OwnerServicesModel screen(*d.t.context);
        await(screen.loadPlaceNow(d.akwa));

        // Save: the server id before the values.
        screen.openService(1, true); // Aspiration, never on the cloud
        // This service now has two faults, a missing server id and an unreadable price. The
        // message tells which check comes first.
        screen.serviceDraft()->setPrice(QStringLiteral("abc"));
        await(screen.saveServiceNow());
        QCOMPARE(screen.error(), kNoServerId);
        screen.closeService();

        // Removal of a row without server id: the lines cleared, then the message, closed.
        screen.askRemoveExtra(1);
        QCOMPARE(screen.removalText(), QStringLiteral("Retirer cette option ?"));
        await(screen.removeNow());
        QCOMPARE(screen.error(), kNoServerId);
        QVERIFY(!screen.removalOpen());

        // Create at a place without server id: the values first, then the place.
        await(screen.loadPlaceNow(d.deido));
        screen.openCreate();
        // The draft is still blank, and an empty name is refused before the place is looked at.
        // With the name given, the blank price reads 0 and passes, so the place becomes the next
        // obstacle.
        await(screen.createNow());
        QCOMPARE(screen.error(), kInvalidItem);
        screen.createDraft()->setName(QStringLiteral("Lavage"));
        await(screen.createNow());
        QCOMPARE(screen.error(), kNoServerId);
        screen.closeCreate();
        screen.setNewExtraName(QStringLiteral("Cire"));
        await(screen.createExtraNow());
        QCOMPARE(screen.error(), kNoServerId);
        QVERIFY(server.requests.isEmpty());

        // Without a token: saving does nothing, the removal dialog just closes.
        await(d.t.context->session().setTokens(QString(), QString()));
        // The place has a server id and so does the service at position 0, so the missing token is
        // the only thing left to stop the calls below.
        await(screen.loadPlaceNow(d.akwa));
        screen.openService(0, true);
        await(screen.saveServiceNow());
        QVERIFY(screen.serviceOpen());
        screen.closeService();
        screen.askRemoveService(0);
        QCOMPARE(screen.removalText(), QStringLiteral("Retirer ce service ? Les enregistrements "
                                                      "passés gardent le libellé saisi."));
        await(screen.removeNow());
        QVERIFY(!screen.removalOpen());
        // This is the line left by the extra refused at Deido. Without a token, neither the save
        // nor the removal clears or replaces it.
        QCOMPARE(screen.error(), kNoServerId); // untouched
        QVERIFY(server.requests.isEmpty());
        QCOMPARE(d.services().size(), 2);
    }

    // The whole road against the reference cloud: what is stored there and here, and the
    // record form pricing the next wash from it.
    void againstTheReferenceCloud() {
        DevCloudProcess cloud;
        // A cloud that did not start would make the calls below fail for reasons unrelated to the
        // screen, so the test stops here.
        QVERIFY(cloud.isRunning());
        TempContext t;
        t.context->setConfiguredApiBaseUrl(cloud.baseUrl());
        CloudApi &api = t.context->cloudApi();
        const QString token = await(api.registerOwner("+22997000111", "secret1")).token;
        const QString company = await(api.createCompany(token, "Lavo"));
        const PlaceRecord place = await(api.createPlace(token, company, "Akwa"));
        await(api.createVehicleType(token, place.id, "Berline"));
        await(api.createVehicleType(token, place.id, "SUV"));
        await(t.context->session().setTokens(token, QString()));
        // The place and its types are made on the cloud first and then brought down by the
        // bootstrap. The local rows get their server ids that way, as on a real device, instead of
        // being inserted by hand.
        const BootstrapPayload payload = await(api.bootstrap(token));
        await(t.context->ownerAccount().applyOwnerBootstrapToLocal(payload, token));
        const qint64 akwa = await(CatalogRepository(t.db()).listPlaces()).first().id;

        OwnerServicesModel screen(*t.context);
        await(screen.loadPlaceNow(akwa));
        screen.openCreate();
        ServiceDraft *draft = screen.createDraft();
        draft->setName(QStringLiteral("Lavage complet"));
        draft->setPrice(QStringLiteral("3000"));
        // Two countings meet in this draft: the price lines start at Berline, so SUV is 1, while
        // the commission choices start with every type, so SUV is 2.
        draft->setTypePrice(1, QStringLiteral("4 000")); // SUV
        draft->addCommission();
        draft->setCommissionPercent(0, QStringLiteral("10"));
        draft->addCommission();
        draft->setCommissionPercent(1, QStringLiteral("15"));
        draft->chooseCommissionType(1, 2); // SUV only
        await(screen.createNow());
        QCOMPARE(screen.error(), QString());
        screen.setNewExtraName(QStringLiteral("Cire"));
        screen.setNewExtraPrice(QStringLiteral("500"));
        await(screen.createExtraNow());
        QCOMPARE(screen.error(), QString());
        QCOMPARE(column(screen.extras(), "price"), QStringList({"500"}));

        // The record form prices an SUV wash from what was just stored.
        WashRecordForm form(*t.context);
        await(form.loadPlaceNow(akwa));
        // SUV is type 2 here as well. Its own price of 4000 replaces the base price of 3000, and
        // the second commission option, 15 %, gives 4000 × 15 / 100 = 600.
        form.chooseVehicleType(2);
        form.chooseCommission(1);
        QCOMPARE(form.total(), 4000);
        QCOMPARE(form.commissionAmount(), 600);
        form.setPlate(QStringLiteral("AB 1"));
        // The wash is saved before the service is changed and removed, so that the last
        // comparisons can show that it keeps its own values.
        await(form.saveNow());

        // A price with decimals is refused where it is typed; a whole one is saved.
        screen.openService(0, true);
        // The space is accepted as grouping; the decimal part is what causes the refusal. The
        // dialog stays open, so the corrected price goes into the same draft.
        screen.serviceDraft()->setPrice(QStringLiteral("1 500,5"));
        await(screen.saveServiceNow());
        QCOMPARE(screen.error(), kInvalidItem);
        screen.serviceDraft()->setPrice(QStringLiteral("1 500"));
        await(screen.saveServiceNow());
        QCOMPARE(screen.error(), QString());
        QCOMPARE(column(screen.services(), "priceText"), QStringList({"1\u202F500 F CFA"}));
        // The catalogue is read from the cloud again to see what it really stored. The two
        // commission options are still there after a save that only changed the price.
        const BootstrapPayload onCloud = await(api.bootstrap(token));
        QCOMPARE(onCloud.services.size(), std::size_t(1));
        QCOMPARE(onCloud.services.front().price, 1500.0);
        QCOMPARE(onCloud.services.front().commissionOptions.size(), std::size_t(2));
        QCOMPARE(onCloud.extras.front().price, 500.0);

        // Removing the service and the extra leaves the recorded wash as it was.
        screen.askRemoveService(0);
        await(screen.removeNow());
        screen.askRemoveExtra(0);
        await(screen.removeNow());
        QCOMPARE(screen.error(), QString());
        QCOMPARE(screen.success(), kSaved);
        // The service is gone from the screen and, as the next read shows, from the cloud, so a
        // wash that looked its service up by id would have nothing left to find.
        QCOMPARE(screen.services()->count(), 0);
        const BootstrapPayload emptied = await(api.bootstrap(token));
        QVERIFY(emptied.services.empty() && emptied.extras.empty());
        const QList<SqlRow> washes = await(t.db().select(
            QStringLiteral("SELECT service_name, service_price, amount FROM activities")));
        QCOMPARE(washes.size(), 1);
        // The activity holds copies: the service's name, its base price of 3000 before the edit,
        // and the 4000 paid for an SUV. Neither the later price of 1500 nor the removal reaches
        // them.
        QCOMPARE(washes.first().value("service_name").toString(), QStringLiteral("Lavage complet"));
        QCOMPARE(washes.first().value("service_price").toLongLong(), 3000);
        QCOMPARE(washes.first().value("amount").toLongLong(), 4000);
    }

    // Through the real screens: the menu's route, the create dialog filled and saved.
    void throughTheScreen() {
        const QByteArray created = R"({"id":"s9","name":"Lavage moteur","price":4000,)"
                                   R"("vehiclePrices":[],"commissionOptions":[{"percent":10}]})";
        // The frame's background refresh asks first: the catalogue as it stands, then the
        // fresh washes.
        const QByteArray catalogue =
            R"({"companies":[{"id":"c1","name":"Lavo"}],)"
            R"("places":[{"id":"p1","companyId":"c1","name":"Akwa","code":"A-1"}],)"
            R"("services":[{"id":"s1","placeId":"p1","name":"Lavage complet","price":3000,)"
            R"("vehiclePrices":[],"commissionOptions":[]}],)"
            R"("extras":[{"id":"x1","placeId":"p1","name":"Cire","price":500}],"employees":[],)"
            R"("vehicleTypes":[{"id":"vt-x","placeId":"p1","name":"Berline"}]})";
        // The answers are given in the order of the requests: three for the background refresh,
        // one for the creation and one for the refused removal. An extra or missing request would
        // shift the rest, so the counts below guard this list too.
        ScriptedServer server(
            {ScriptedServer::json("200 OK", catalogue),
             ScriptedServer::json("200 OK", R"({"activities":[]})"),
             ScriptedServer::json("200 OK", R"({"closings":[]})"),
             ScriptedServer::json("201 Created", created),
             ScriptedServer::json("409 Conflict", R"({"error":"Option utilisée"})")});
        Program p(server.baseUrl());
        Session &session = p.context->session();
        // The mode, the token and the finished onboarding are stored before the route is opened,
        // so the program stands as it would for an owner who has already set it up.
        await(session.setMode(Session::Owner));
        await(session.setTokens(QStringLiteral("tok"), QString()));
        await(session.setOnboardingComplete(true));
        CatalogRepository repo(p.context->localDb());
        // The ids match those in the catalogue answer, so the refresh finds these rows and the
        // screen keeps showing the same service and extra.
        const qint64 akwa = await(repo.insertPlace("p1", "c1", "Lavo", "Akwa", "A-1"));
        await(repo.insertVehicleType(akwa, "vt-x", "Berline"));
        await(repo.insertService(akwa, "s1", "Lavage complet", 3000, Json::array(), Json::array()));
        await(repo.insertExtra(akwa, "x1", "Cire", 500));

        // Going online comes after the local rows are in place, since the refresh compares the
        // catalogue with what is stored.
        p.context->connectivity().setOnline(true);
        p.window()->resize(960, 1000);
        await(p.context->router().navigate(QStringLiteral("/owner/services"), false));
        QTRY_VERIFY_WITH_TIMEOUT(p.shownText(QStringLiteral("Lavage complet")), 10000);
        QVERIFY(p.shownText(QStringLiteral("3\u202F000 F CFA")));
        // Item names end with the row's position, so this is the edit button of the first service.
        QQuickItem *edit = p.named(QStringLiteral("serviceEdit0"));
        QVERIFY(edit);
        QCOMPARE(edit->property("text").toString(), QStringLiteral("Editer"));
        grab(p, "owner_services-screen");

        QVERIFY(p.click(p.named(QStringLiteral("serviceAdd"))));
        // The dialog is built after the click has been handled, so its fields have to be waited
        // for before anything is typed.
        QTRY_VERIFY(p.named(QStringLiteral("serviceNameField")));
        QVERIFY(p.type(QStringLiteral("serviceNameField"), QStringLiteral("Lavage moteur")));
        QVERIFY(p.type(QStringLiteral("servicePriceField"), QStringLiteral("4 000")));
        QVERIFY(p.click(p.named(QStringLiteral("addCommission"))));
        QTRY_VERIFY(p.named(QStringLiteral("commissionPercent0")));
        QVERIFY(p.type(QStringLiteral("commissionPercent0"), QStringLiteral("10")));
        grab(p, "owner_services-create");
        QVERIFY(p.click(p.named(QStringLiteral("serviceSubmit"))));
        // The new name appears in the list only once the request has been answered and the row
        // stored, hence the longer limit. The dialog's own field is checked separately, to see
        // that it closed.
        QTRY_VERIFY_WITH_TIMEOUT(p.shownText(QStringLiteral("Lavage moteur")), 10000);
        QTRY_VERIFY(!p.named(QStringLiteral("serviceNameField")));
        QVERIFY(p.shownText(kSaved));
        QCOMPARE(server.requests.size(), 4);
        // The three requests of the refresh must come before the creation; otherwise the screen
        // would receive a catalogue where it expects the new service.
        QVERIFY(requestLine(server.requests.at(0)).startsWith("GET /owner/bootstrap"));
        QVERIFY(requestLine(server.requests.at(1)).startsWith("GET /sync/activities"));
        QVERIFY(requestLine(server.requests.at(2)).startsWith("GET /sync/closings"));
        QCOMPARE(QString::fromStdString(bodyOf(server.requests.at(3)).dump()),
                 QStringLiteral(R"({"name":"Lavage moteur","price":4000,"vehiclePrices":[],)"
                                R"("commissionOptions":[{"percent":10}]})"));

        // The other dialogs, for the eye.
        QVERIFY(p.click(p.named(QStringLiteral("serviceView0"))));
        QTRY_VERIFY(p.button(QStringLiteral("Fermer")));
        // The view dialog uses the same field as the edit dialog but disables it, so finding the
        // field by name does not show that it can be edited.
        QVERIFY(!p.named(QStringLiteral("serviceNameField"))->isEnabled());
        grab(p, "owner_services-view");
        QVERIFY(p.clickButton(QStringLiteral("Fermer")));
        // Each dialog must be gone before the next opens: they share item names, and a lookup
        // could find the one that is closing.
        QTRY_VERIFY(!p.button(QStringLiteral("Fermer")));
        QVERIFY(p.click(p.named(QStringLiteral("serviceEdit0"))));
        QTRY_VERIFY(p.named(QStringLiteral("serviceNameField")));
        grab(p, "owner_services-edit");
        QVERIFY(p.clickButton(catalogueText("cancel")));
        QTRY_VERIFY(!p.named(QStringLiteral("serviceNameField")));
        QVERIFY(p.click(p.named(QStringLiteral("extraRemove0"))));
        QTRY_VERIFY(p.shownText(catalogueText("ownerDeleteConfirmExtra")));
        grab(p, "owner_services-remove");

        // A refused removal keeps its dialog; Annuler then closes it for good, and it opens
        // again on demand.
        QVERIFY(p.clickButton(catalogueText("remove"))); // the dialog's, drawn last
        // The fifth scripted answer is the refusal. Its words are shown while the question stays,
        // so the owner reads the reason without losing the choice.
        QTRY_VERIFY(p.shownText(QStringLiteral("Option utilisée")));
        QVERIFY(p.shownText(catalogueText("ownerDeleteConfirmExtra")));
        QVERIFY(p.clickButton(catalogueText("cancel")));
        QTRY_VERIFY(!p.shownText(catalogueText("ownerDeleteConfirmExtra")));
        QVERIFY(p.click(p.named(QStringLiteral("extraRemove0"))));
        QTRY_VERIFY(p.shownText(catalogueText("ownerDeleteConfirmExtra")));
        // The count is still five after the question was cancelled and asked again: opening or
        // closing it sends nothing, and only confirming does.
        QCOMPARE(server.requests.size(), 5);
    }

private:
    // A picture of the window for whoever looks at the screens (build/screenshots).
    static void grab(const Program &p, const char *name) {
        // The folder is a macro that must expand to a string literal, as QStringLiteral requires.
        // mkpath also succeeds when the folder exists, and a picture of the same name is replaced
        // on the next run.
        const QString folder = QStringLiteral(NORVY_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        p.window()->grabWindow().save(folder + QLatin1Char('/') + QLatin1String(name) +
                                      QStringLiteral(".png"));
    }
};

// One test opens a real window, so a full GUI application is needed here, not just an event loop.
QTEST_MAIN(TestOwnerServices)
#include "tst_owner_services.moc"
