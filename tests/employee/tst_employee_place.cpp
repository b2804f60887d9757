/*
 * Checks the choice of the employee's place at three levels: the plain rule in pickEmployeePlace,
 * the same choice read from the database by loadEmployeePlace, and the screen models that receive
 * the place by signal. The last test links a device through a scripted server, then lets the
 * owner's frame overwrite the stored selection, so that the link and the selection disagree when
 * the employee models load.
 */
#include "AppContext.h"
#include "CatalogRepository.h"
#include "EmployeeCatalogModel.h"
#include "EmployeeCodeModel.h"
#include "EmployeePageChromeModel.h"
#include "EmployeePlace.h"
#include "OwnerPageChromeModel.h"
#include "RecordListModel.h"
#include "Router.h"
#include "ScriptedServer.h"
#include "Session.h"
#include "Settings.h"
#include "TestSupport.h"
#include "WashRecordForm.h"

#include <QSignalSpy>
#include <QTest>

using namespace norvy;
using norvy::test::await;
using norvy::test::ScriptedServer;
using norvy::test::TempContext;

namespace {

// Builds a place in memory only, for the rule that needs no database.
Place place(qint64 id, const QString &serverId) {
    Place p;
    p.id = id;
    p.serverId = serverId;
    p.name = QStringLiteral("Lieu %1").arg(id);
    return p;
}

// The cloud's answer to a place code: the place "Bonapriso" with one service and one washer.
const QByteArray kLinkAnswer =
    R"({"token":"place-token","place":{"id":"p-linked","companyId":"c9","name":"Bonapriso",)"
    R"("code":"BON-001","companyName":"Lavo"},"services":[{"id":"s9","name":"Lavage simple",)"
    R"("price":2000}],"extras":[],"employees":[{"id":"e9","name":"Awa"}],"vehicleTypes":[]})";

} // namespace

// Which place an employee device works on when it holds more places than its link.
class TestEmployeePlace : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rule_data() {
        QTest::addColumn<QString>("linked");
        QTest::addColumn<qint64>("selected"); // -1: none
        QTest::addColumn<qint64>("expected"); // -1: none
        // Places 1 and 2 are an owner's ("o1", "o2"), 3 the linked one ("p3"), 4 has no id.
        QTest::addRow("the linked place wins over the selection") << "p3" << qint64(1) << qint64(3);
        QTest::addRow("the linked place without a selection") << "p3" << qint64(-1) << qint64(3);
        // "gone" matches no server id, so the link is passed over and the selected place 2 is
        // taken.
        QTest::addRow("an unknown link falls back on the selection")
            << "gone" << qint64(2) << qint64(2);
        QTest::addRow("no link: the selection") << "" << qint64(2) << qint64(2);
        QTest::addRow("a blank link names no place") << "  " << qint64(4) << qint64(4);
        // Id 9 is not in the list, so the choice falls to the first place, as it does when nothing
        // is selected.
        QTest::addRow("a deleted selection: the first place") << "" << qint64(9) << qint64(1);
        QTest::addRow("nothing stored: the first place") << "" << qint64(-1) << qint64(1);
    }
    void rule() {
        QFETCH(QString, linked);
        QFETCH(qint64, selected);
        QFETCH(qint64, expected);
        const QList<Place> places = {place(1, "o1"), place(2, "o2"), place(3, "p3"),
                                     place(4, QString())};
        // The table's -1 becomes an empty optional here, since the column holds plain numbers.
        const std::optional<Place> picked = pickEmployeePlace(
            places, linked, selected < 0 ? std::nullopt : std::optional<qint64>(selected));
        QVERIFY(picked.has_value());
        QCOMPARE(picked->id, expected);
    }

    void noPlaceGivesNone() {
        // With no places at all, neither the link nor the selection can produce one; a new
        // database gives the same answer.
        QVERIFY(!pickEmployeePlace({}, QStringLiteral("p3"), 1).has_value());
        TempContext t;
        QVERIFY(!await(loadEmployeePlace(t.db())).has_value());
    }

    // A device holding an owner's two places is linked by a code to a third place; then the
    // owner frame rewrites selected_place_id. Every employee screen stays on the linked place.
    void ownerDataPlusALink() {
        TempContext t;
        AppContext &context = *t.context;
        LocalDb &db = t.db();
        CatalogRepository catalog(db);
        const qint64 akwa = await(catalog.insertPlace("o1", "c1", "Lavo", "Akwa", "AKW-001"));
        const qint64 deido = await(catalog.insertPlace("o2", "c1", "Lavo", "Deido", "DEI-002"));
        // This service belongs to Akwa only. If it turned up in the employee lists below, they
        // would have been loaded for the wrong place.
        await(
            catalog.insertService(akwa, "s1", "Lavage owner", 5000, Json::array(), Json::array()));
        await(setSelectedPlaceId(db, akwa));
        await(context.session().setMode(Session::Employee));

        // Two answers, in order: the linked place with its catalogue, then an empty list of
        // washes.
        ScriptedServer cloud({ScriptedServer::json("200 OK", kLinkAnswer),
                              ScriptedServer::json("200 OK", R"({"activities":[]})")});
        context.setConfiguredApiBaseUrl(cloud.baseUrl());
        {
            // The block ends the code model before the owner's frame is made. submit() returns
            // before the link is done, so the route is what tells that it succeeded.
            EmployeeCodeModel link(context);
            link.setCode(QStringLiteral("BON-001"));
            link.submit();
            QTRY_COMPARE_WITH_TIMEOUT(context.router().currentPath(),
                                      QStringLiteral("/employee/home"), 10000);
            QCOMPARE(link.error(), QString());
        }
        const QList<Place> places = await(catalog.listPlaces());
        QCOMPARE(places.size(), 3);
        // The linked place was stored after the owner's two and is therefore last in the list; its
        // server id confirms it.
        const qint64 linked = places.last().id;
        QCOMPARE(places.last().serverId, QStringLiteral("p-linked"));
        // Linking also moves the stored selection, from Akwa to the new place.
        QCOMPARE(await(getSelectedPlaceId(db)), std::optional<qint64>(linked));
        QCOMPARE(await(loadEmployeePlace(db))->id, linked);

        // The owner frame settles on its own place and writes it back (then a pick).
        OwnerPageChromeModel owner(context);
        owner.setAllowAllPlaces(false);
        await(owner.loadPlaces());
        // Index 1 is Deido, the second place inserted. From here the selection says Deido while
        // the link still says Bonapriso.
        await(owner.pickNow(1)); // Deido
        QCOMPARE(await(getSelectedPlaceId(db)), std::optional<qint64>(deido));

        // The frame, the record form, the lists: all on the linked place.
        EmployeePageChromeModel chrome(context);
        EmployeeCatalogModel lists(context);
        WashRecordForm record(context);
        // The frame finds the place and passes it on through placeChange. Both connections must
        // exist before show(), as a signal sent earlier would not reach the lists or the form.
        connect(&chrome, &EmployeePageChromeModel::placeChange, &lists,
                &EmployeeCatalogModel::setPlace);
        connect(&chrome, &EmployeePageChromeModel::placeChange, &record,
                &WashRecordForm::loadPlace);
        chrome.show();
        QTRY_COMPARE(chrome.placeId(), QVariant(linked));
        QCOMPARE(chrome.placeName(), QStringLiteral("Bonapriso"));
        QCOMPARE(chrome.companyLabel(), QStringLiteral("Lavo"));
        // One service, the one from the link's answer.
        QTRY_COMPARE(lists.services()->count(), 1);
        QCOMPARE(lists.services()->records().first().value("name").toString(),
                 QStringLiteral("Lavage simple"));
        QTRY_COMPARE(record.placeIdValue(), QVariant(linked));
        // The linked place has a single washer, and the form has chosen her without a pick.
        QCOMPARE(record.employeeName(), QStringLiteral("Awa"));
    }
};

QTEST_MAIN(TestEmployeePlace)
#include "tst_employee_place.moc"
