/*
 * Tests the owner's places screen: renaming and adding places, copying and renewing their codes,
 * and choosing the company for a new place. Most tests drive an OwnerPlacesModel directly against
 * a ScriptedServer with a prepared answer, then compare the requests sent, the local database, the
 * rows and the message lines. Owner prepares the signed-in session and the stored places, and the
 * model has to load them before a test edits them. The last test goes through the real window with
 * a development cloud process that is started once for the whole class.
 */
#include "AppContext.h"
#include "CatalogRepository.h"
#include "CloudApi.h"
#include "DevCloudProcess.h"
#include "OwnerAccount.h"
#include "OwnerPlacesModel.h"
#include "Program.h"
#include "RecordListModel.h"
#include "Router.h"
#include "ScriptedServer.h"
#include "Session.h"
#include "Settings.h"
#include "TestSupport.h"
#include "TextCatalogue.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

using namespace norvy;
using norvy::test::await;
using norvy::test::DevCloudProcess;
using norvy::test::Program;
using norvy::test::ScriptedServer;
using norvy::test::TempContext;

namespace {

// The request line (without the protocol) and body of each recorded request.
// The changes sent, in order: the screen also asks for each place's computers whenever it
// reads its places, which these tests leave aside.
QStringList requestLines(const ScriptedServer &server) {
    QStringList lines;
    for (const QByteArray &raw : server.requests) {
        // The blank after "/computers" is the one before the protocol, so the path must end there.
        // Only the first line is searched, which keeps a body with that text from being skipped.
        if (raw.startsWith("GET /owner/places/") &&
            raw.left(raw.indexOf("\r\n")).contains("/computers ")) {
            continue;
        }
        const qsizetype headEnd = raw.indexOf("\r\n\r\n");
        const QByteArray requestLine = raw.left(raw.indexOf("\r\n"));
        const QByteArray body = raw.mid(headEnd + 4);
        // Cuts the protocol at the last blank and joins the body after one blank, as in: PATCH
        // /owner/places/p1 {"name":"Akwa Centre"}. A request without a body ends at its path.
        lines << QString::fromUtf8(requestLine.left(requestLine.lastIndexOf(' ')) +
                                   (body.isEmpty() ? QByteArray() : " " + body));
    }
    return lines;
}

// A signed-in owner's machine talking to a scripted cloud, with the places of a test.
struct Owner {
    TempContext t;
    // Points the context at the scripted server and stores a complete owner session. A test passes
    // an empty company id to see the company taken from the places.
    explicit Owner(const QString &baseUrl, const QString &companyId = QStringLiteral("c1")) {
        t.context->setConfiguredApiBaseUrl(baseUrl);
        Session &session = t.context->session();
        await(session.setMode(Session::Owner));
        await(session.setTokens(QStringLiteral("owner-token"), QString()));
        await(session.setCompanyId(companyId));
        await(session.setOnboardingComplete(true));
    }
    qint64 place(const QString &serverId, const QString &companyId, const QString &name,
                 const QString &code) {
        return await(
            CatalogRepository(t.db()).insertPlace(serverId, companyId, QString(), name, code));
    }
    QList<Place> places() { return await(CatalogRepository(t.db()).listPlaces()); }
    // Reads the database again on each call, so it shows what was really stored and not what the
    // model holds. An unknown id gives an empty Place.
    Place stored(qint64 id) {
        for (const Place &p : places()) {
            if (p.id == id) {
                return p;
            }
        }
        return {};
    }
};

// Looks a row up by its local id, whatever its position. An unknown id gives an empty map, whose
// values read as empty text and false, so a check that expects false doesn't prove that the row
// exists.
QVariantMap row(const OwnerPlacesModel &model, qint64 id) {
    for (const QVariantMap &record : model.places()->records()) {
        if (record.value(QStringLiteral("id")).toLongLong() == id) {
            return record;
        }
    }
    return {};
}

// The code has blanks around it on purpose: the rename test can then tell the stored code, kept as
// the server sent it, from the shown one, which is trimmed.
const QByteArray kRenamed =
    ScriptedServer::json("200 OK", R"({"id":"p1","name":"Akwa Centre","code":" AKW-900 "})");

} // namespace

class TestOwnerPlaces : public QObject {
    Q_OBJECT

    std::unique_ptr<DevCloudProcess> m_cloud;

private Q_SLOTS:
    // Runs once, before the first test, so the process is shared. A cloud that doesn't start fails
    // here and not in the middle of the screen test.
    void initTestCase() {
        m_cloud = std::make_unique<DevCloudProcess>();
        QVERIFY(m_cloud->isRunning());
    }

    void companyForANewPlace_data() {
        QTest::addColumn<QString>("session");
        QTest::addColumn<QStringList>("placeCompanies");
        QTest::addColumn<QString>("expected"); // "<none>" for none
        // The session's company wins even though a place has another one.
        QTest::addRow("session's, trimmed") << " c9 " << QStringList{"c1"} << "c9";
        // Empty and blank companies are passed over, then the first real one is taken in list
        // order: c2, not c3.
        QTest::addRow("first non-blank place's, trimmed")
            << "" << QStringList{"", "  ", " c2 ", "c3"} << "c2";
        QTest::addRow("blank session") << "   " << QStringList{"c3"} << "c3";
        QTest::addRow("neither") << "" << QStringList{"", " "} << "<none>";
        QTest::addRow("no place") << "" << QStringList{} << "<none>";
    }
    void companyForANewPlace() {
        QFETCH(QString, session);
        QFETCH(QStringList, placeCompanies);
        QFETCH(QString, expected);
        QList<Place> places;
        for (qsizetype i = 0; i < placeCompanies.size(); ++i) {
            Place p;
            p.id = i + 1;
            p.companyId = placeCompanies.at(i);
            places << p;
        }
        QCOMPARE(resolveCompanyId(session, places).value_or(QStringLiteral("<none>")), expected);
    }

    // The name is sent trimmed; the server's name and code are stored; the list and the
    // editable names are read again and the frame is asked to reload its places.
    void renameStoresTheServersAnswer() {
        ScriptedServer server(kRenamed);
        Owner o(server.baseUrl());
        const qint64 akwa = o.place("p1", "c1", "Akwa", "AKW-042");
        const qint64 deido = o.place("p2", "c1", "Deido", "DEI-107");
        OwnerPlacesModel model(*o.t.context);
        await(model.loadNow());
        QCOMPARE(row(model, akwa).value("editName").toString(), QStringLiteral("Akwa"));
        // Created after the load, so that it counts just the signals of the rename.
        QSignalSpy saved(&model, &OwnerPlacesModel::placesSaved);
        // Text typed for another place and not saved. The rename of Akwa reads the places again,
        // and this text is expected to be lost with it.
        model.setEditName(deido, QStringLiteral("Deido (pas enregistré)"));
        model.setEditName(akwa, QStringLiteral("  Akwa Centre  "));
        await(model.renameNow(akwa));

        QCOMPARE(requestLines(server),
                 QStringList{QStringLiteral(R"(PATCH /owner/places/p1 {"name":"Akwa Centre"})")});
        // Name and code come from the server's answer: the request carried no code, yet the stored
        // one has changed.
        QCOMPARE(o.stored(akwa).name, QStringLiteral("Akwa Centre"));
        QCOMPARE(o.stored(akwa).code, QStringLiteral(" AKW-900 "));
        QCOMPARE(row(model, akwa).value("name").toString(), QStringLiteral("Akwa Centre"));
        QCOMPARE(row(model, akwa).value("code").toString(), QStringLiteral("AKW-900"));
        // Every editable name is rebuilt from the database.
        QCOMPARE(model.editName(deido), QStringLiteral("Deido"));
        QCOMPARE(row(model, deido).value("editName").toString(), QStringLiteral("Deido"));
        QCOMPARE(model.success(), catalogueText("ownerSaved"));
        QCOMPARE(model.error(), QString());
        QCOMPARE(saved.count(), 1);
        QVERIFY(!model.busy());
    }

    // The checks before a rename send nothing and keep an earlier success line; without a
    // token nothing happens at all.
    void renameChecks_data() {
        QTest::addColumn<QString>("serverId");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("token");
        QTest::addColumn<QString>("error");
        QTest::addRow("blank name") << "p1"
                                    << "   " << true << catalogueText("ownerInvalidName");
        QTest::addRow("not linked to the cloud")
            << ""
            << "Akwa Centre" << true << catalogueText("ownerNoServerId");
        // Both checks would fail here, and the missing link is the one reported: it comes before
        // the check of the name.
        QTest::addRow("not linked and blank") << ""
                                              << "" << true << catalogueText("ownerNoServerId");
        // No message at all: the rename stops without touching the error or success line.
        QTest::addRow("no token") << "p1"
                                  << "Akwa Centre" << false << "";
    }
    void renameChecks() {
        QFETCH(QString, serverId);
        QFETCH(QString, name);
        QFETCH(bool, token);
        QFETCH(QString, error);
        // This server would accept a rename, so the unchanged name and the empty request list come
        // from the checks and not from a refusal.
        ScriptedServer server(kRenamed);
        Owner o(server.baseUrl());
        if (!token) {
            await(o.t.context->session().setTokens(QString(), QString()));
        }
        const qint64 akwa = o.place(serverId, "c1", "Akwa", "AKW-042");
        OwnerPlacesModel model(*o.t.context);
        await(model.loadNow());
        QCOMPARE(row(model, akwa).value("linked").toBool(), !serverId.isEmpty());
        // Copying a code sets a success line without sending anything, which gives the rename
        // something to keep or to clear.
        model.copyCode(akwa); // an earlier success line
        QCOMPARE(model.success(), catalogueText("codeCopied"));
        model.setEditName(akwa, name);
        await(model.renameNow(akwa));
        QCOMPARE(model.error(), error);
        QCOMPARE(model.success(), catalogueText("codeCopied"));
        QCOMPARE(requestLines(server).size(), 0);
        QCOMPARE(o.stored(akwa).name, QStringLiteral("Akwa"));
        // The typed text stays as it was, blanks included.
        QCOMPARE(model.editName(akwa), name);
    }

    // A refusal shows the server's message and changes nothing; a rename the server took
    // but the local database did not shows the generic text.
    void renameFailures_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("localFails");
        QTest::addColumn<QString>("error");
        QTest::addRow("refused") << ScriptedServer::json("409 Conflict",
                                                         R"({"error":"Ce nom existe déjà."})")
                                 << false << QStringLiteral("Ce nom existe déjà.");
        QTest::addRow("stored on the server only")
            << kRenamed << true << catalogueText("errorGeneric");
    }
    void renameFailures() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, localFails);
        QFETCH(QString, error);
        ScriptedServer server(answer);
        Owner o(server.baseUrl());
        const qint64 akwa = o.place("p1", "c1", "Akwa", "AKW-042");
        OwnerPlacesModel model(*o.t.context);
        await(model.loadNow());
        QSignalSpy saved(&model, &OwnerPlacesModel::placesSaved);
        model.copyCode(akwa);
        model.setEditName(akwa, QStringLiteral("Akwa Centre"));
        if (localFails) {
            // Moving the table away makes the local write fail once the server has accepted the
            // rename. It has to come after the load and the edit, which need the places.
            await(o.t.db().execute(QStringLiteral("ALTER TABLE places RENAME TO places_away")));
        }
        await(model.renameNow(akwa));
        // One request in both cases: the local failure comes after the server's answer and doesn't
        // send the rename again.
        QCOMPARE(requestLines(server).size(), 1);
        QCOMPARE(model.error(), error);
        QCOMPARE(model.success(), QString()); // cleared when the request started
        QCOMPARE(model.editName(akwa), QStringLiteral("Akwa Centre"));
        QCOMPARE(saved.count(), 0);
        QVERIFY(!model.busy());
        if (localFails) {
            // The table must be back before the stored name is read below. It still holds the old
            // name, as the write never reached it.
            await(o.t.db().execute(QStringLiteral("ALTER TABLE places_away RENAME TO places")));
        }
        QCOMPARE(o.stored(akwa).name, QStringLiteral("Akwa"));
    }

    // Adding: the company the place goes to, the company name it is stored with, and the
    // checks that send nothing.
    void add_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("session");
        QTest::addColumn<QStringList>("placeCompanies");
        QTest::addColumn<QString>("cache");   // "<absent>": never written
        QTest::addColumn<QString>("request"); // empty: nothing sent
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("companyName");
        // Starts with the blank that requestLines() puts between path and body, so the expected
        // line can be built by plain joining.
        const QString body = QStringLiteral(R"( {"name":"Bonapriso"})");
        QTest::addRow("session's company, cached name")
            << " Bonapriso "
            << "c1" << QStringList{"c7"} << " Lavage Express "
            << "POST /owner/companies/c1/places" + body << ""
            << "Lavage Express";
        // With no company in the session, the first non-blank one of the places is used, trimmed,
        // in the request's path. A cached company name of blanks is stored as an empty one.
        QTest::addRow("first place's company, blank cache")
            << "Bonapriso"
            << "" << QStringList{"", " c2 ", "c3"} << "   "
            << "POST /owner/companies/c2/places" + body << ""
            << "";
        QTest::addRow("no cache") << "Bonapriso"
                                  << "c1" << QStringList{} << "<absent>"
                                  << "POST /owner/companies/c1/places" + body << ""
                                  << "";
        QTest::addRow("no company") << "Bonapriso"
                                    << "" << QStringList{"", " "} << "Lavage"
                                    << "" << catalogueText("ownerNoCompanyId") << "";
        QTest::addRow("blank name") << "  "
                                    << "c1" << QStringList{} << "Lavage"
                                    << "" << catalogueText("ownerInvalidName") << "";
    }
    void add() {
        QFETCH(QString, name);
        QFETCH(QString, session);
        QFETCH(QStringList, placeCompanies);
        QFETCH(QString, cache);
        QFETCH(QString, request);
        QFETCH(QString, error);
        QFETCH(QString, companyName);
        // The answer names company c2 whatever the request asked for. When the request went to c1,
        // finding c2 in the database shows that the server's company was stored and not the one
        // sent.
        ScriptedServer server(ScriptedServer::json(
            "201 Created", R"({"id":"p9","companyId":"c2","name":"Bonapriso","code":"BON-001"})"));
        Owner o(server.baseUrl(), session);
        for (qsizetype i = 0; i < placeCompanies.size(); ++i) {
            o.place(QStringLiteral("p%1").arg(i + 1), placeCompanies.at(i),
                    QStringLiteral("Lieu %1").arg(i + 1), QString());
        }
        // Leaves the setting unwritten for "<absent>", which is a different case from a setting
        // that holds only blanks.
        if (cache != QStringLiteral("<absent>")) {
            await(setSetting(o.t.db(), SettingKey::CompanyNameCache, cache));
        }
        OwnerPlacesModel model(*o.t.context);
        await(model.loadNow());
        QSignalSpy saved(&model, &OwnerPlacesModel::placesSaved);
        model.setNewName(name);
        await(model.addNow());

        QCOMPARE(requestLines(server), request.isEmpty() ? QStringList() : QStringList{request});
        QCOMPARE(model.error(), error);
        const QList<Place> places = o.places();
        // The cases stopped by a check end here: no place added, the typed name still in the
        // field, and no signal to reload.
        if (!error.isEmpty()) {
            QCOMPARE(places.size(), placeCompanies.size());
            QCOMPARE(model.newName(), name);
            QCOMPARE(saved.count(), 0);
            return;
        }
        QCOMPARE(places.size(), placeCompanies.size() + 1);
        // The new place is expected at the end of the list, after those stored at the start of the
        // test.
        const Place &added = places.last();
        QCOMPARE(added.serverId, QStringLiteral("p9"));
        QCOMPARE(added.companyId, QStringLiteral("c2"));
        QCOMPARE(added.name, QStringLiteral("Bonapriso"));
        QCOMPARE(added.code, QStringLiteral("BON-001"));
        QCOMPARE(added.companyName, companyName);
        QCOMPARE(model.newName(), QString());
        QCOMPARE(model.places()->count(), places.size());
        QCOMPARE(row(model, added.id).value("code").toString(), QStringLiteral("BON-001"));
        QCOMPARE(model.success(), catalogueText("ownerSaved"));
        QCOMPARE(saved.count(), 1);
    }

    // A refusal by the server leaves the field exactly as typed, blanks included, so the owner can
    // try again, and stores no place.
    void addRefusedKeepsTheTypedName() {
        ScriptedServer server(
            ScriptedServer::json("403 Forbidden", R"({"error":"Accès refusé."})"));
        Owner o(server.baseUrl());
        OwnerPlacesModel model(*o.t.context);
        await(model.loadNow());
        model.setNewName(QStringLiteral(" Bonapriso "));
        await(model.addNow());
        QCOMPARE(requestLines(server).size(), 1);
        QCOMPARE(model.error(), QStringLiteral("Accès refusé."));
        QCOMPARE(model.newName(), QStringLiteral(" Bonapriso "));
        QCOMPARE(o.places().size(), 0);
        QVERIFY(!model.busy());
    }

    // The code is shown trimmed, "—" when blank; copying puts the trimmed code on the
    // clipboard and clears an earlier error; a blank code copies nothing.
    void codesAndCopy() {
        ScriptedServer server(kRenamed);
        Owner o(server.baseUrl());
        const qint64 akwa = o.place("p1", "c1", "Akwa", "  AKW-042 ");
        const qint64 blank = o.place("p2", "c1", "Deido", "   ");
        const qint64 none = o.place("p3", "c1", "Bali", QString());
        OwnerPlacesModel model(*o.t.context);
        QVERIFY(!model.places()->count());
        await(model.loadNow());
        QCOMPARE(row(model, akwa).value("code").toString(), QStringLiteral("AKW-042"));
        QVERIFY(row(model, akwa).value("copyable").toBool());
        // One code is made of blanks and the other is a null string; both must show the dash and
        // offer no copy.
        for (const qint64 id : {blank, none}) {
            QCOMPARE(row(model, id).value("code").toString(), QStringLiteral("—"));
            QVERIFY(!row(model, id).value("copyable").toBool());
        }

        // A known text to start from: without it, a copy that did nothing couldn't be told from
        // one that emptied the clipboard.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        model.copyCode(blank);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        QCOMPARE(model.success(), QString());

        // A blank name makes the rename fail before anything is sent. It serves to put up an error
        // line that the copy must then clear.
        model.setEditName(akwa, QStringLiteral(" "));
        await(model.renameNow(akwa));
        QCOMPARE(model.error(), catalogueText("ownerInvalidName"));
        model.copyCode(akwa);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("AKW-042"));
        QCOMPARE(model.success(), catalogueText("codeCopied"));
        QCOMPARE(model.error(), QString());
        QCOMPARE(requestLines(server).size(), 0);
    }

    // A cloud without computers or new codes (404): the screen says so in place of the list,
    // a renewal keeps the code, and nothing else breaks.
    void cloudWithoutComputers() {
        // The same 404 answers each request of this test, so both the list of computers and the
        // renewal of the code meet it.
        ScriptedServer server(ScriptedServer::json("404 Not Found", R"({"error":"Not found"})"));
        Owner o(server.baseUrl());
        const qint64 akwa = o.place("p1", "c1", "Akwa", "AKW-042");
        OwnerPlacesModel model(*o.t.context);
        // The failed read of the computers doesn't stop the load: the place has its row, the
        // message is in that row's note, and the general error line stays empty.
        await(model.loadNow());
        QCOMPARE(row(model, akwa).value("computersNote").toString(),
                 catalogueText("linkedComputersUnavailable"));
        QCOMPARE(model.computersOf(akwa)->count(), 0);
        QCOMPARE(model.error(), QString());
        // Opens the question and sends nothing yet. The request goes out in renewNow(), which is
        // why exactly one POST is expected at the end.
        model.askRenew(akwa);
        QVERIFY(model.renewOpen());
        QVERIFY(model.renewTitle().contains(QStringLiteral("Akwa")));
        await(model.renewNow());
        QCOMPARE(model.error(), catalogueText("codeRenewUnavailable"));
        QCOMPARE(model.success(), QString());
        QVERIFY(!model.renewOpen());
        QVERIFY(!model.busy());
        QCOMPARE(o.stored(akwa).code, QStringLiteral("AKW-042"));
        QCOMPARE(requestLines(server),
                 QStringList{QStringLiteral("POST /owner/places/p1/code {}")});
    }

    // Through the real screen on the reference cloud: a rename shows in the header's place
    // selector at once; an added place's code, copied, links an employee device.
    void renameAndAddOnTheScreen() {
        Program p(m_cloud->baseUrl());
        CloudApi &api = p.context->cloudApi();
        // The account, its company and its first place are made on the cloud directly. The
        // bootstrap below then copies them to the local database, so it must be applied before the
        // local id of Akwa can be read.
        const QString token = await(api.registerOwner("+22995003344", "secret1")).token;
        const QString company = await(api.createCompany(token, "Lavo Express"));
        await(api.createPlace(token, company, "Akwa"));
        Session &session = p.context->session();
        await(session.setMode(Session::Owner));
        await(session.setTokens(token, QString()));
        const BootstrapPayload payload = await(api.bootstrap(token));
        await(p.context->ownerAccount().applyOwnerBootstrapToLocal(payload, token));
        await(session.setOnboardingComplete(true));
        const qint64 akwa = await(CatalogRepository(p.context->localDb()).listPlaces()).first().id;

        p.window()->resize(960, 1100);
        await(p.context->router().navigate(QStringLiteral("/owner/places"), false));
        // The object names on the screen end with the local id of the place, not with the
        // server's.
        const QString field = QStringLiteral("placeName%1").arg(akwa);
        QTRY_VERIFY_WITH_TIMEOUT(p.named(field), 10000);
        QQuickItem *selector = nullptr;
        // The lookup is part of the retried condition, since the selector may not exist at first.
        // The null check comes before the read of its text, and the pointer is kept to watch the
        // same item after the rename.
        QTRY_VERIFY((selector = p.named(QStringLiteral("placeSelector"))) &&
                    selector->property("displayText").toString() == QStringLiteral("Akwa"));
        p.named(field)->forceActiveFocus();
        // Selects the old name, so that the typed text replaces it and isn't added to it.
        QTest::keyClick(p.window(), Qt::Key_A, Qt::ControlModifier);
        QVERIFY(p.type(field, QStringLiteral(" Akwa Centre ")));
        QVERIFY(p.click(p.named(QStringLiteral("placeSave%1").arg(akwa))));
        QTRY_VERIFY_WITH_TIMEOUT(p.shownText(catalogueText("ownerSaved")), 10000);
        // The selector found before the rename must change its own text, with no navigation in
        // between.
        QTRY_COMPARE(selector->property("displayText").toString(), QStringLiteral("Akwa Centre"));
        QCOMPARE(p.named(field)->property("text").toString(), QStringLiteral("Akwa Centre"));

        QVERIFY(p.type(QStringLiteral("newPlaceField"), QStringLiteral("Deido")));
        QVERIFY(p.clickButton(catalogueText("add")));
        QList<Place> places;
        // The click returns before the place is stored, so the database is read again until the
        // second place is there. The list of the last try is kept for the checks that follow.
        QTRY_VERIFY_WITH_TIMEOUT(
            (places = await(CatalogRepository(p.context->localDb()).listPlaces())).size() == 2,
            10000);
        const Place deido = places.last();
        QCOMPARE(deido.name, QStringLiteral("Deido"));
        QCOMPARE(deido.companyName, QStringLiteral("Lavo Express"));
        QVERIFY(!deido.code.trimmed().isEmpty());
        QTRY_VERIFY(p.named(QStringLiteral("placeCopy%1").arg(deido.id)));
        // Searches the items again on each try, by name and by count together, so it also holds if
        // the selector was built anew.
        QTRY_VERIFY(p.find([&](QQuickItem *item) {
            return item->objectName() == QStringLiteral("placeSelector") &&
                   item->property("count").toInt() == 3; // all places, Akwa Centre, Deido
        }));
        QVERIFY(p.click(p.named(QStringLiteral("placeCopy%1").arg(deido.id))));
        QTRY_VERIFY(p.shownText(catalogueText("codeCopied")));
        const QString copied = QGuiApplication::clipboard()->text();
        QCOMPARE(copied, deido.code.trimmed());
        // Links with the text from the clipboard and not with the stored code, which proves that
        // what the owner pastes elsewhere is a code the cloud accepts, and that it leads to Deido.
        const PlaceLinkPayload link = await(api.linkPlace(copied));
        QCOMPARE(link.place.name, QStringLiteral("Deido"));
    }
};

// Needs a GUI application and not just a core one: the tests use the clipboard, and the last one a
// window.
QTEST_MAIN(TestOwnerPlaces)
#include "tst_owner_places.moc"
