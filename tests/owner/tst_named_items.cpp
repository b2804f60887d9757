/*
 * Drives one screen model in two runs, as the employee list and as the vehicle type list, and
 * compares three things after its actions: the messages shown, the requests that left and the rows
 * in the local database. One test talks to a scripted server with four prepared answers, so its
 * steps depend on their order and on the state left by the steps before. The other starts a real
 * cloud process and follows a single item from creation to removal through the wash form, the
 * statistics and the recorded washes. The screen's calls ending in Now are awaited, so the checks
 * after them see finished work.
 */
#include "ActivityJournal.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "CloudApi.h"
#include "DevCloudProcess.h"
#include "LocalDb.h"
#include "NamedItemsModel.h"
#include "OwnerAccount.h"
#include "RecordListModel.h"
#include "ScriptedServer.h"
#include "Session.h"
#include "Statistics.h"
#include "TestSupport.h"
#include "TextCatalogue.h"
#include "WashRecordForm.h"

#include <QTest>

using namespace norvy;
using norvy::test::await;
using norvy::test::DevCloudProcess;
using norvy::test::ScriptedServer;
using norvy::test::TempContext;

namespace {

// Spelled out in full instead of read from the code under test, so that a changed wording makes
// the comparisons fail.
const QString kInvalidName = QStringLiteral("Indiquez un nom.");
const QString kNoServerId =
    QStringLiteral("Donnée non liée au nuage. Utilisez « Recharger le catalogue » dans Réglages.");
const QString kSaved = QStringLiteral("Modifications enregistrées.");

// One string per record, in list order, so comparisons check the order as well as the content. A
// role that a record lacks yields an empty string, not a shorter list.
QStringList column(const RecordListModel *list, const QString &role) {
    QStringList values;
    for (const QVariantMap &record : list->records()) {
        values << record.value(role).toString();
    }
    return values;
}

// Method, path and protocol version: the part before the first line break.
QByteArray requestLine(const QByteArray &request) {
    return request.left(request.indexOf("\r\n"));
}

// The + 4 steps over the two line breaks that end the headers. The request must contain that blank
// line for the result to be its body.
QByteArray bodyOf(const QByteArray &request) {
    return request.mid(request.indexOf("\r\n\r\n") + 4);
}

// The names of one kind at a place, as stored.
QStringList storedNames(TempContext &t, const QString &kind, qint64 place) {
    CatalogRepository repo(t.db());
    QStringList names;
    if (kind == NamedItemsModel::Employees) {
        for (const Employee &e : await(repo.listEmployeesByPlace(place))) {
            // Written as "serverId=name", so that one comparison covers both. A row without a
            // server id reads "=Local".
            names << e.serverId + QLatin1Char('=') + e.name;
        }
    } else {
        for (const VehicleType &v : await(repo.listVehicleTypesByPlace(place))) {
            names << v.serverId + QLatin1Char('=') + v.name;
        }
    }
    return names;
}

} // namespace

// The employees and the vehicle types screens: one model, configured by its kind.
class TestNamedItems : public QObject {
    Q_OBJECT

    static void kinds() {
        // Both tests use these rows. The run against the reference cloud fetches only the kind;
        // the path segment and the texts serve the scripted run.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("segment"); // of the cloud's paths
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QString>("confirm");
        QTest::addRow("employees") << "employees"
                                   << "employees"
                                   << "Gestion des employés"
                                   << "Employés"
                                   << "Prénom / nom"
                                   << "Retirer cet employé de la liste ?";
        // Kind and path segment are spelled differently here, so a request path built straight
        // from the kind would pass the row above and fail this one.
        QTest::addRow("vehicle types") << "vehicleTypes"
                                       << "vehicle-types"
                                       << "Types de véhicule"
                                       << "Type de véhicule"
                                       << "Type de véhicule"
                                       << "Retirer ce type de véhicule de la liste ?";
    }

private Q_SLOTS:
    void changes_data() { kinds(); }
    // One long walk over a single screen and server. The indices into server.requests count only
    // what was sent, so a step that wrongly sends something shifts the later comparisons too.
    void changes() {
        QFETCH(QString, kind);
        QFETCH(QString, segment);
        QFETCH(QString, title);
        QFETCH(QString, heading);
        QFETCH(QString, placeholder);
        QFETCH(QString, confirm);
        // Used up in this order: the creation, the rename, a removal that is refused, the same
        // removal accepted. The created name differs from the one typed, which shows later which
        // of the two is stored.
        ScriptedServer server(
            {ScriptedServer::json("201 Created", R"({"id":"n9","name":"Awa K."})"),
             ScriptedServer::json("200 OK", "{}"),
             ScriptedServer::json("409 Conflict", R"({"error":"Nom pris"})"),
             ScriptedServer::json("204 No Content", "")});
        TempContext t;
        t.context->setConfiguredApiBaseUrl(server.baseUrl());
        await(t.context->session().setTokens(QStringLiteral("tok"), QString()));
        CatalogRepository repo(t.db());
        const qint64 akwa = await(repo.insertPlace("p1", "c1", "Lavo", "Akwa", "A-1"));
        // The empty server id makes this a place the cloud does not know; the steps near the end
        // need it.
        const qint64 deido = await(repo.insertPlace(QString(), "c1", "Lavo", "Deido", "D-2"));
        const bool employees = kind == NamedItemsModel::Employees;
        // One row linked to the cloud as n1 and one that exists only here, for the refusals.
        for (const QString &id : {QStringLiteral("n1"), QString()}) {
            const QString name = id.isEmpty() ? QStringLiteral("Local") : QStringLiteral("Koffi");
            await(employees ? repo.insertEmployee(akwa, id, name)
                            : repo.insertVehicleType(akwa, id, name));
        }

        NamedItemsModel screen(*t.context);
        screen.setKind(kind);
        // No place is loaded yet, so these four texts follow from the kind alone.
        QCOMPARE(screen.title(), title);
        QCOMPARE(screen.heading(), heading);
        QCOMPARE(screen.placeholder(), placeholder);
        QCOMPARE(screen.confirmText(), confirm);
        QVERIFY(!screen.hasPlace());
        await(screen.loadPlaceNow(akwa));
        QVERIFY(screen.hasPlace());
        QCOMPARE(column(screen.items(), "name"), QStringList({"Koffi", "Local"}));

        // Blanks are no name; nothing is sent.
        screen.setNewName(QStringLiteral("  \t"));
        await(screen.createNow());
        QCOMPARE(screen.error(), kInvalidName);
        QVERIFY(server.requests.isEmpty());

        // Created with the trimmed name; the row is the cloud's answer.
        screen.setNewName(QStringLiteral("  Awa  Koffi "));
        await(screen.createNow());
        QCOMPARE(screen.error(), QString());
        QCOMPARE(screen.success(), kSaved);
        QCOMPARE(requestLine(server.requests.at(0)),
                 "POST /owner/places/p1/" + segment.toUtf8() + " HTTP/1.1");
        // Only the ends are trimmed: the two blanks inside the name reach the cloud.
        QCOMPARE(bodyOf(server.requests.at(0)), QByteArray(R"({"name":"Awa  Koffi"})"));
        QCOMPARE(screen.newName(), QString());
        // "n9=Awa K." is the id and name of the answer, not the "Awa  Koffi" that was sent. It
        // stands last although it would come first alphabetically, so the rows are not sorted by
        // name.
        QCOMPARE(storedNames(t, kind, akwa), QStringList({"n1=Koffi", "=Local", "n9=Awa K."}));
        QCOMPARE(column(screen.items(), "name"), QStringList({"Koffi", "Local", "Awa K."}));

        // A validation failure keeps the success line; a row without server id is refused
        // before its name is read.
        screen.setName(0, QStringLiteral("   "));
        await(screen.renameNow(0));
        QCOMPARE(screen.error(), kInvalidName);
        QCOMPARE(screen.success(), kSaved);
        // An empty name would give the other message if it were checked first, so the text
        // expected below proves the order of the two checks.
        screen.setName(1, QString());
        await(screen.renameNow(1));
        QCOMPARE(screen.error(), kNoServerId);

        // Renaming one row rebuilds the others from the table.
        screen.setName(0, QStringLiteral(" Koffi B. "));
        screen.setName(2, QStringLiteral("unsaved"));
        await(screen.renameNow(0));
        QCOMPARE(requestLine(server.requests.at(1)),
                 "PATCH /owner/" + segment.toUtf8() + "/n1 HTTP/1.1");
        // The answer to this request is "{}", so the name stored after it comes from the trimmed
        // input. A creation takes the name from the answer instead.
        QCOMPARE(bodyOf(server.requests.at(1)), QByteArray(R"({"name":"Koffi B."})"));
        // "unsaved" in the last row is lost, and the middle row, emptied by the refused rename,
        // shows "Local" again.
        QCOMPARE(column(screen.items(), "name"), QStringList({"Koffi B.", "Local", "Awa K."}));
        QCOMPARE(screen.success(), kSaved);

        // Refused: the cloud's own words, the dialog open, nothing changed here.
        screen.askRemove(2);
        QVERIFY(screen.removalOpen());
        await(screen.removeNow());
        QCOMPARE(requestLine(server.requests.at(2)),
                 "DELETE /owner/" + segment.toUtf8() + "/n9 HTTP/1.1");
        QCOMPARE(screen.error(), QStringLiteral("Nom pris"));
        QCOMPARE(screen.success(), QString()); // cleared when the call started
        // Still open, the dialog keeps its row: the next removeNow() sends the DELETE again
        // without another askRemove().
        QVERIFY(screen.removalOpen());
        QCOMPARE(storedNames(t, kind, akwa).size(), 3);

        // Accepted (204, no body): gone here too.
        await(screen.removeNow());
        QVERIFY(!screen.removalOpen());
        QCOMPARE(screen.success(), kSaved);
        QCOMPARE(storedNames(t, kind, akwa), QStringList({"n1=Koffi B.", "=Local"}));

        // A row without server id: the dialog closes on the message.
        screen.askRemove(1);
        await(screen.removeNow());
        QVERIFY(!screen.removalOpen());
        QCOMPARE(screen.error(), kNoServerId);
        // A refused removal clears the success line, whereas the rename with a blank name above
        // left it standing.
        QCOMPARE(screen.success(), QString());

        // A place without server id: the name first, then the place. The typed name stays
        // across place changes.
        await(screen.loadPlaceNow(deido));
        QCOMPARE(screen.items()->count(), 0);
        // The creation emptied the name field, so both the name and the place are unfit here. The
        // message shows that the name is checked first.
        await(screen.createNow());
        QCOMPARE(screen.error(), kInvalidName);
        screen.setNewName(QStringLiteral("Moussa"));
        await(screen.createNow());
        QCOMPARE(screen.error(), kNoServerId);
        await(screen.loadPlaceNow(std::nullopt));
        QVERIFY(!screen.hasPlace());
        // Neither the refused creation nor leaving the place has emptied the field; only a
        // successful creation did.
        QCOMPARE(screen.newName(), QStringLiteral("Moussa"));

        // Without a token: nothing is sent and the removal dialog just closes.
        await(t.context->session().setTokens(QString(), QString()));
        await(screen.loadPlaceNow(akwa));
        // "Moussa" is still typed and Akwa has a server id, so the token is the one thing missing.
        // The same holds for the removal below, since row 0 is n1.
        await(screen.createNow());
        screen.askRemove(0);
        await(screen.removeNow());
        QVERIFY(!screen.removalOpen());
        // The POST, the PATCH and two DELETEs. The refused steps in between added none, and
        // neither did those without a token.
        QCOMPARE(server.requests.size(), 4);
        QCOMPARE(storedNames(t, kind, akwa).size(), 2);
    }

    // Against the reference cloud: the record form and the statistics follow the change;
    // recorded washes keep what they were recorded with.
    void againstTheReferenceCloud_data() { kinds(); }
    void againstTheReferenceCloud() {
        QFETCH(QString, kind);
        const bool employees = kind == NamedItemsModel::Employees;
        DevCloudProcess cloud;
        // Everything below needs the process to answer, so a failed start ends the test here with
        // a clear cause.
        QVERIFY(cloud.isRunning());
        TempContext t;
        t.context->setConfiguredApiBaseUrl(cloud.baseUrl());
        CloudApi &api = t.context->cloudApi();
        const QString token = await(api.registerOwner("+22997000222", "secret1")).token;
        const QString company = await(api.createCompany(token, "Lavo"));
        const PlaceRecord place = await(api.createPlace(token, company, "Akwa"));
        await(t.context->session().setTokens(token, QString()));
        // Brings the place created through the API into the local database together with its
        // server id, without which the screen would refuse to create anything in it.
        await(t.context->ownerAccount().applyOwnerBootstrapToLocal(await(api.bootstrap(token)),
                                                                   token));
        // first() is enough because the account has one company with one place.
        const qint64 akwa = await(CatalogRepository(t.db()).listPlaces()).first().id;

        NamedItemsModel screen(*t.context);
        screen.setKind(kind);
        await(screen.loadPlaceNow(akwa));
        screen.setNewName(QStringLiteral(" Awa "));
        await(screen.createNow());
        QCOMPARE(screen.error(), QString());
        const BootstrapPayload created = await(api.bootstrap(token));
        // Refers into the payload declared just above, which has to stay alive as long as this is
        // used.
        const std::vector<NamedRecord> &onCloud =
            employees ? created.employees : created.vehicleTypes;
        QCOMPARE(onCloud.size(), std::size_t(1));
        QCOMPARE(onCloud.front().name, QStringLiteral("Awa"));
        // Chosen by the cloud, hence read back. The prices, options and stored rows below are tied
        // to it.
        const QString id = onCloud.front().id;
        QCOMPARE(storedNames(t, kind, akwa), QStringList({id + QStringLiteral("=Awa")}));

        // A service priced for that vehicle type, with an option for it only.
        const std::optional<Json> perType =
            Json::array({Json{{"vehicleTypeId", id.toStdString()}, {"price", 4000}}});
        // The option without a type holds for every vehicle, the 20% one for this type only. The
        // form therefore offers two choices with the type and one without it.
        const std::optional<Json> options = Json::array(
            {Json{{"percent", 10}}, Json{{"percent", 20}, {"vehicleTypeId", id.toStdString()}}});
        const ServiceRecord service =
            await(api.createService(token, place.id, "Lavage", 3000, perType, options));
        // The service was created through the API and not through a screen, so the local row that
        // the form reads has to be inserted by hand.
        await(CatalogRepository(t.db()).insertService(akwa, service.id, service.name, service.price,
                                                      service.vehiclePrices,
                                                      service.commissionOptions));

        // A wash recorded before the change.
        WashRecordForm form(*t.context);
        await(form.loadPlaceNow(akwa));
        if (employees) {
            QCOMPARE(column(form.employees(), "name"), QStringList({"Awa"}));
        } else {
            QCOMPARE(column(form.vehicleTypes(), "label"), QStringList({"—", "Awa"}));
            // Nothing was picked in the form. A total of 4000 means that it settled on "Awa" by
            // itself and not on the dash, which would give 3000.
            QCOMPARE(form.total(), 4000);
            QCOMPARE(form.commissionChoices()->count(), 2);
        }
        form.setPlate(QStringLiteral("AB 1"));
        await(form.saveNow());

        screen.setName(0, QStringLiteral("Awa Koffi"));
        await(screen.renameNow(0));
        QCOMPARE(screen.error(), QString());
        const BootstrapPayload renamed = await(api.bootstrap(token));
        QCOMPARE((employees ? renamed.employees : renamed.vehicleTypes).front().name,
                 QStringLiteral("Awa Koffi"));
        // The form is loaded again so that its lists are read after the rename.
        await(form.loadPlaceNow(akwa));
        if (employees) {
            QCOMPARE(column(form.employees(), "name"), QStringList({"Awa Koffi"}));
            form.setPlate(QStringLiteral("AB 2"));
            await(form.saveNow());
            Statistics stats(t.db(), [&t] { return t.context->now(); });
            // Both washes carry the employee's cloud id: one row, under the name it has now.
            QStringList names;
            // Added up over the rows, so the total would be 2 even if the washes were split by
            // name. The comparison of the names is what proves a single row.
            qint64 washes = 0;
            for (const EmployeePerformance &row :
                 await(stats.getEmployeePerformance(akwa, QString()))) {
                names << row.name;
                washes += row.count;
            }
            QCOMPARE(names, QStringList({"Awa Koffi"}));
            QCOMPARE(washes, 2);
        } else {
            QCOMPARE(column(form.vehicleTypes(), "label"), QStringList({"—", "Awa Koffi"}));
        }

        screen.askRemove(0);
        await(screen.removeNow());
        QCOMPARE(screen.error(), QString());
        QCOMPARE(screen.items()->count(), 0);
        const BootstrapPayload removed = await(api.bootstrap(token));
        QVERIFY((employees ? removed.employees : removed.vehicleTypes).empty());
        await(form.loadPlaceNow(akwa));
        if (employees) {
            QCOMPARE(form.employees()->count(), 0);
        } else {
            // The service keeps its lists; the form falls back to the base price and the
            // options for every type.
            const QList<Service> services =
                await(CatalogRepository(t.db()).listServicesByPlace(akwa));
            QVERIFY(services.first().vehiclePricesJson.contains(id));
            QVERIFY(services.first().commissionOptionsJson.contains(id));
            QCOMPARE(column(form.vehicleTypes(), "label"), QStringList({"—"}));
            QCOMPARE(form.total(), 3000);
            QCOMPARE(column(form.commissionChoices(), "label"), QStringList({"10%"}));
        }
        // Read from the table itself, past the screen and the form. The wash was saved as "Awa"
        // before the rename and the removal, and must still say so. The plate leaves out "AB 2",
        // which the employee run saved under the new name.
        const QList<SqlRow> washes = await(t.db().select(QStringLiteral(
            "SELECT employee_name, vehicle_type FROM activities WHERE plate = 'AB 1'")));
        QCOMPARE(washes.first().value(employees ? "employee_name" : "vehicle_type").toString(),
                 QStringLiteral("Awa"));
    }
};

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included after it.
QTEST_MAIN(TestNamedItems)
#include "tst_named_items.moc"
