/*
 * Checks two tools that change an owner's catalogue on the cloud: one copies what a place lacks
 * from another place, the other sets a service's price wherever the service exists. plan()
 * compares catalogues in memory; the other tests share one local cloud process, started in
 * initTestCase(). Each of these signs in an Owner with its own phone number, so accounts do not
 * mix, lets a model load and send, and most then read the cloud again to compare. Two tests put a
 * FaultProxy in between to refuse an answer part way, and one works through both dialogs in the
 * real window.
 */
#include "AppContext.h"
#include "CatalogRepository.h"
#include "CatalogueCopy.h"
#include "CatalogueCopyModel.h"
#include "CloudApi.h"
#include "Connectivity.h"
#include "DevCloudProcess.h"
#include "FaultProxy.h"
#include "OwnerAccount.h"
#include "Program.h"
#include "RecordListModel.h"
#include "Router.h"
#include "ServicePriceModel.h"
#include "Session.h"
#include "TestSupport.h"
#include "TextCatalogue.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace norvy;
using norvy::test::await;
using norvy::test::DevCloudProcess;
using norvy::test::FaultProxy;
using norvy::test::Program;
using norvy::test::TempContext;

namespace {

// The item lies whole inside the window.
bool inView(const QQuickItem *item) {
    // An item's own position is relative to its parent, so its box is first mapped to the scene,
    // which the window's size can be compared with. A box that just touches an edge still counts
    // as inside. The item must already belong to a window.
    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QQuickWindow *window = item->window();
    return box.left() >= 0 && box.top() >= 0 && box.right() <= window->width() &&
           box.bottom() <= window->height();
}

// A picture of the window for whoever looks at the screens (build/screenshots).
void grab(const Program &p, const QString &name) {
    // The folder is a string set when the program is built. The result of save() is not checked,
    // so a picture that cannot be written fails no test.
    const QString folder = QStringLiteral(NORVY_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    p.window()->grabWindow().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// A place's catalogue written compactly: {"types":[[id,name]…], "extras":[[name,price]…],
// "services":[{"name":…,"price":…,"vehiclePrices":[…],"commissionOptions":[…]}…]}.
PlaceCatalogue catalogue(const char *text) {
    // A list left out of the text is read as empty, so "{}" is a place without a catalogue.
    const Json json = Json::parse(text);
    PlaceCatalogue c;
    for (const Json &t : json.value("types", Json::array())) {
        // Vehicle types get an id because prices and commissions refer to them by it. Extras and
        // services are matched by name, so theirs stay empty.
        c.vehicleTypes.push_back({QString::fromStdString(t[0].get<std::string>()), QString(),
                                  QString::fromStdString(t[1].get<std::string>())});
    }
    for (const Json &e : json.value("extras", Json::array())) {
        c.extras.push_back({QString(), QString(), QString::fromStdString(e[0].get<std::string>()),
                            e[1].get<double>()});
    }
    for (const Json &s : json.value("services", Json::array())) {
        c.services.push_back({QString(), QString(), QString::fromStdString(s["name"]),
                              s["price"].get<double>(), s.value("vehiclePrices", Json::array()),
                              s.value("commissionOptions", Json::array())});
    }
    return c;
}

// Text lets QCOMPARE print both sides when they differ. It is also stricter than comparing values:
// another order within a list, or 2500.0 in place of 2500, makes the texts differ.
QString dump(const Json &json) {
    return QString::fromStdString(json.dump());
}

// Keeps the list's order. A record without that role gives an empty string, so the result has as
// many entries as the list.
QStringList names(const RecordListModel *list, const QString &role) {
    QStringList values;
    for (const QVariantMap &record : list->records()) {
        values << record.value(role).toString();
    }
    return values;
}

// The models take a choice as an index, so this lets a test name a place instead of relying on its
// position. The result is -1 when no label matches exactly.
int indexOf(const RecordListModel *list, const QString &label) {
    return int(names(list, QStringLiteral("label")).indexOf(label));
}

// The names of one place's rows of a bootstrap list, in the cloud's order.
template <typename Rows> QStringList namesAt(const Rows &rows, const QString &placeId) {
    // Works for vehicle types, extras and services alike, since each row has a placeId and a name.
    // The cloud's order is kept, so entries added by a copy can be told from the older ones by
    // where they stand.
    QStringList out;
    for (const auto &row : rows) {
        if (row.placeId == placeId) {
            out << row.name;
        }
    }
    return out;
}

// An owner on the reference cloud, with this computer signed in and its catalogue loaded.
// Akwa: Berline and SUV, the extras Cire and Parfum, "Lavage complet" with a price per type
// and commissions, and "Aspiration". Deido: "suv", "LAVAGE complet" at its own price, and
// "cire". Bonapriso: nothing.
struct Owner {
    // A reference: the context belongs to the test and must outlive this object.
    AppContext &context;
    QString token;
    QString akwa, deido, bonapriso; // cloud ids
    QString akwaBerline, akwaSuv, deidoSuv;

    // The order of the calls matters: the base URL first, then the account, the company, its
    // places, their vehicle types, and last the services, whose prices carry the types' ids. All
    // of it goes straight to the cloud, and the local tables are filled in one step at the end.
    Owner(AppContext &on, const QString &baseUrl, const QString &phone)
        : context(on) {
        context.setConfiguredApiBaseUrl(baseUrl);
        CloudApi &api = context.cloudApi();
        token = await(api.registerOwner(phone, QStringLiteral("secret1"))).token;
        const QString company = await(api.createCompany(token, QStringLiteral("Lavo")));
        akwa = await(api.createPlace(token, company, QStringLiteral("Akwa"))).id;
        deido = await(api.createPlace(token, company, QStringLiteral("Deido"))).id;
        bonapriso = await(api.createPlace(token, company, QStringLiteral("Bonapriso"))).id;
        akwaBerline = await(api.createVehicleType(token, akwa, QStringLiteral("Berline"))).id;
        akwaSuv = await(api.createVehicleType(token, akwa, QStringLiteral("SUV"))).id;
        await(api.createExtra(token, akwa, QStringLiteral("Cire"), 500));
        await(api.createExtra(token, akwa, QStringLiteral("Parfum"), 300));
        // The prices per type, 2500 and 4000, differ from the service's own price of 3000, so a
        // mix-up between them would show.
        const Json prices = {{{"vehicleTypeId", akwaBerline.toStdString()}, {"price", 2500}},
                             {{"vehicleTypeId", akwaSuv.toStdString()}, {"price", 4000}}};
        // The first option names no vehicle type and must be copied as it is. The second is tied
        // to the SUV and needs the id of the target's own type.
        const Json options = {{{"percent", 10}},
                              {{"percent", 15}, {"vehicleTypeId", akwaSuv.toStdString()}}};
        await(api.createService(token, akwa, QStringLiteral("Lavage complet"), 3000, prices,
                                options));
        await(api.createService(token, akwa, QStringLiteral("Aspiration"), 1000, std::nullopt,
                                std::nullopt));
        // "suv", "cire" and "LAVAGE complet" differ from Akwa's names in case alone, and their
        // prices differ too. A copy must see them as already there and leave those prices as they
        // are.
        deidoSuv = await(api.createVehicleType(token, deido, QStringLiteral("suv"))).id;
        await(api.createExtra(token, deido, QStringLiteral("cire"), 700));
        const Json deidoPrices = {{{"vehicleTypeId", deidoSuv.toStdString()}, {"price", 4200}}};
        await(api.createService(token, deido, QStringLiteral("LAVAGE complet"), 2800, deidoPrices,
                                Json::array()));

        Session &session = context.session();
        await(session.setMode(Session::Owner));
        await(session.setTokens(token, QString()));
        // Writes the cloud's catalogue into the local tables, so the models start from a device in
        // step with the cloud.
        await(context.ownerAccount().applyOwnerBootstrapToLocal(bootstrap(), token));
    }

    // Asks the cloud anew on each call, so a payload taken after a send shows what the cloud
    // holds, not what the device believes. The request uses the address set in the context, and so
    // passes through a FaultProxy once a test has set one.
    BootstrapPayload bootstrap() { return await(context.cloudApi().bootstrap(token)); }
    // Translates a cloud id into the id of the local row, which the local queries take. The result
    // is 0 when no stored place has that cloud id.
    qint64 localPlace(const QString &serverId) {
        for (const Place &p : await(CatalogRepository(context.localDb()).listPlaces())) {
            if (p.serverId == serverId) {
                return p.id;
            }
        }
        return 0;
    }
    // The pointer leads into b.services, so the payload must stay alive and unchanged while it is
    // used. Names are compared exactly: Deido's service has to be asked for as "LAVAGE complet".
    // The result is null when none matches.
    const ServiceRecord *service(const BootstrapPayload &b, const QString &place,
                                 const QString &name) {
        for (const ServiceRecord &s : b.services) {
            if (s.placeId == place && s.name == name) {
                return &s;
            }
        }
        return nullptr;
    }
};

} // namespace

class TestCatalogueCopy : public QObject {
    Q_OBJECT

    std::unique_ptr<DevCloudProcess> m_cloud;

private Q_SLOTS:
    // Runs once, before the first test. If the check fails, Qt Test runs none of the tests, so
    // none meets a cloud that did not start.
    void initTestCase() {
        m_cloud = std::make_unique<DevCloudProcess>();
        QVERIFY(m_cloud->isRunning());
    }

    // What a copy adds, and the first new service's lists once mapped to the target's
    // vehicle types (the types the copy creates get the id "new:<name>" here).
    void plan_data() {
        // The first two columns are the input in the short form that catalogue() reads, the next
        // three the names to be added. The last two hold the first new service's lists as JSON
        // text, and stay empty when no service is new.
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QStringList>("extras");
        QTest::addColumn<QStringList>("services");
        QTest::addColumn<QString>("prices");
        QTest::addColumn<QString>("options");

        // Adjacent literals join into one JSON text. The ids "b" and "s" tie the prices and the
        // 15% option to Berline and SUV.
        const QString akwa = QStringLiteral(
            R"({"types":[["b","Berline"],["s","SUV"]],"extras":[["Cire",500],["Parfum",300]],)"
            R"("services":[{"name":"Lavage complet","price":3000,)"
            R"("vehiclePrices":[{"vehicleTypeId":"b","price":2500},{"vehicleTypeId":"s","price":4000}],)"
            R"("commissionOptions":[{"percent":10},{"percent":15,"vehicleTypeId":"s"}]},)"
            R"({"name":"Aspiration","price":1000}]})");
        // Nothing exists in the target, so both prices and the SUV option must point at types that
        // are still to be created.
        QTest::addRow("empty target")
            << akwa << "{}" << QStringList{"Berline", "SUV"} << QStringList{"Cire", "Parfum"}
            << QStringList{"Lavage complet", "Aspiration"}
            << R"([{"vehicleTypeId":"new:Berline","price":2500},{"vehicleTypeId":"new:SUV","price":4000}])"
            << R"([{"percent":10},{"percent":15,"vehicleTypeId":"new:SUV"}])";
        // The target has Berline as "t1", so that price points there while SUV's points at a new
        // type. Cire at 900 and Aspiration at 1500 differ from the source in price alone, which is
        // no reason to add or change them.
        QTest::addRow("partly filled target: what it has stays as it is")
            << akwa
            << R"({"types":[["t1","Berline"]],"extras":[["Cire",900]],)"
               R"("services":[{"name":"Aspiration","price":1500}]})"
            << QStringList{"SUV"} << QStringList{"Parfum"} << QStringList{"Lavage complet"}
            << R"([{"vehicleTypeId":"t1","price":2500},{"vehicleTypeId":"new:SUV","price":4000}])"
            << R"([{"percent":10},{"percent":15,"vehicleTypeId":"new:SUV"}])";
        // Case, outer blanks and runs of blanks inside a name do not count: "lavage   Complet" is
        // "Lavage complet". Everything is found, so nothing is added, whatever the prices.
        QTest::addRow("same names in another case or spacing")
            << akwa
            << R"({"types":[["t1"," berline"],["t2","suv"]],"extras":[["CIRE",1],["parfum ",2]],)"
               R"("services":[{"name":"lavage   Complet","price":1},{"name":"ASPIRATION","price":2}]})"
            << QStringList{} << QStringList{} << QStringList{} << QString() << QString();
        // No type in the source has the id "gone", so there is no name to look up in the target.
        // Its price and its option are dropped, since the target could not resolve them. The rest
        // keeps the source's order, Pick-up before Berline.
        QTest::addRow("prices mapped by name; a removed type's price and option dropped")
            << R"({"types":[["b","Berline"],["p","Pick-up"]],"services":[{"name":"Lustrage",)"
               R"("price":5000,"vehiclePrices":[{"vehicleTypeId":"gone","price":9},)"
               R"({"vehicleTypeId":"p","price":6000},{"vehicleTypeId":"b","price":5500}],)"
               R"("commissionOptions":[{"percent":20,"vehicleTypeId":"gone"},)"
               R"({"percent":12.5,"vehicleTypeId":"b"}]}]})"
            << R"({"types":[["t9","BERLINE"]]})" << QStringList{"Pick-up"} << QStringList{}
            << QStringList{"Lustrage"}
            << R"([{"vehicleTypeId":"new:Pick-up","price":6000},{"vehicleTypeId":"t9","price":5500}])"
            << R"([{"percent":12.5,"vehicleTypeId":"t9"}])";
        // The source is compared with itself as well: "Moto" and "moto" are one type, and the
        // first spelling is the one added. A service without price or commission lists ends up
        // with empty lists.
        QTest::addRow("a name twice in the source is added once")
            << R"({"types":[["a","Moto"],["b","moto"]],"extras":[["Cire",1],["Cire ",2]],)"
               R"("services":[{"name":"Lavage","price":1},{"name":"LAVAGE","price":2}]})"
            << "{}" << QStringList{"Moto"} << QStringList{"Cire"} << QStringList{"Lavage"} << "[]"
            << "[]";
    }
    void plan() {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QStringList, types);
        QFETCH(QStringList, extras);
        QFETCH(QStringList, services);
        QFETCH(QString, prices);
        QFETCH(QString, options);
        const PlaceCatalogue to = catalogue(target.toUtf8().constData());
        const CatalogueCopy copy = CatalogueCopy::plan(catalogue(source.toUtf8().constData()), to);
        QCOMPARE(copy.vehicleTypes(), types);
        QStringList extraNames;
        for (const ExtraRecord &e : copy.extras()) {
            extraNames << e.name;
        }
        QCOMPARE(extraNames, extras);
        QStringList serviceNames;
        for (const CatalogueCopy::NewService &s : copy.services()) {
            serviceNames << s.name;
        }
        QCOMPARE(serviceNames, services);
        // isEmpty() must agree with the three lists: one new type or extra is enough to make the
        // copy worth sending, even without a new service.
        QCOMPARE(copy.isEmpty(), types.isEmpty() && extras.isEmpty() && services.isEmpty());
        // Without a new service there are no lists to map, and first() below needs at least one
        // element.
        if (copy.services().isEmpty()) {
            return;
        }
        // Does what creating the types on the cloud does in a real copy: each new type joins the
        // target's list with an id. forTarget() finds a type's new id by looking it up in this
        // list.
        std::vector<NamedRecord> targetTypes = to.vehicleTypes;
        for (const QString &name : copy.vehicleTypes()) {
            targetTypes.push_back({QStringLiteral("new:") + name, QString(), name});
        }
        const CatalogueCopy::NewService &first = copy.services().first();
        QCOMPARE(dump(CatalogueCopy::forTarget(first.vehiclePrices, targetTypes)), prices);
        QCOMPARE(dump(CatalogueCopy::forTarget(first.commissionOptions, targetTypes)), options);
    }

    // Akwa's catalogue copied into Deido on the cloud: what Deido lacks is added (services
    // priced per Deido's own vehicle types), what it has is left as it is, the local tables
    // follow, and a second copy adds nothing.
    void copyIntoAnotherPlace() {
        TempContext t;
        Owner o(*t.context, m_cloud->baseUrl(), QStringLiteral("+22995100001"));
        CatalogueCopyModel copy(*t.context);
        // loadNow(), previewNow() and sendNow() return tasks, so the test waits for exactly that
        // step instead of polling.
        await(copy.loadNow());
        QCOMPARE(names(copy.places(), "label"), QStringList({"Akwa", "Deido", "Bonapriso"}));
        copy.setSourceIndex(indexOf(copy.places(), "Akwa"));
        copy.setTargetIndex(indexOf(copy.places(), "Deido"));
        await(copy.previewNow());
        // Akwa has two services, two extras and two types. Deido already has one of each under
        // another spelling, which leaves Aspiration, Parfum and Berline.
        QCOMPARE(
            copy.summary(),
            QStringLiteral("1 service, 1 option et 1 type de véhicule seront ajoutés à Deido."));
        QCOMPARE(copy.details(), QStringLiteral("Services : Aspiration\nOptions : Parfum\n"
                                                "Types de véhicule : Berline"));
        QVERIFY(copy.canSend());

        await(copy.sendNow());
        QCOMPARE(copy.error(), QString());
        QCOMPARE(copy.success(),
                 QStringLiteral("Ajouté à Deido : 1 service, 1 option et 1 type de véhicule."));

        // Read from the cloud after the send, so the checks do not rest on what the model reports
        // about itself.
        const BootstrapPayload after = o.bootstrap();
        // Deido's own entries come first with their spelling untouched, and the copied ones
        // follow.
        QCOMPARE(namesAt(after.vehicleTypes, o.deido), QStringList({"suv", "Berline"}));
        QCOMPARE(namesAt(after.extras, o.deido), QStringList({"cire", "Parfum"}));
        QCOMPARE(namesAt(after.services, o.deido), QStringList({"LAVAGE complet", "Aspiration"}));
        // Had the copy overwritten this service, it would show Akwa's 3000 and 4000 in place of
        // 2800 and 4200.
        const ServiceRecord *kept = o.service(after, o.deido, "LAVAGE complet");
        QVERIFY(kept);
        QCOMPARE(kept->price, 2800.0);
        QCOMPARE(dump(kept->vehiclePrices),
                 dump(Json{{{"vehicleTypeId", o.deidoSuv.toStdString()}, {"price", 4200}}}));
        // Nothing of Akwa or Bonapriso changed.
        QCOMPARE(namesAt(after.services, o.akwa), QStringList({"Lavage complet", "Aspiration"}));
        QCOMPARE(namesAt(after.services, o.bonapriso), QStringList());

        // The local tables hold what the cloud added.
        CatalogRepository local(t.db());
        // The local tables use their own place ids, so the cloud's id is translated first.
        const qint64 deido = o.localPlace(o.deido);
        QStringList localServices;
        for (const Service &s : await(local.listServicesByPlace(deido))) {
            localServices << s.name;
        }
        QCOMPARE(localServices, QStringList({"LAVAGE complet", "Aspiration"}));
        QCOMPARE(await(local.listVehicleTypesByPlace(deido)).size(), 2);
        QCOMPARE(await(local.listExtrasByPlace(deido)).size(), 2);

        // Again: nothing to add, nothing sent.
        await(copy.previewNow());
        QVERIFY(!copy.canSend());
        QCOMPARE(copy.summary(),
                 QStringLiteral("Rien à ajouter : Deido a déjà tout ce que propose Akwa."));
        // Called although canSend() is false, to show that the send itself adds nothing when there
        // is nothing to add. The sizes below cover all places of the account.
        await(copy.sendNow());
        const BootstrapPayload again = o.bootstrap();
        QCOMPARE(again.services.size(), after.services.size());
        QCOMPARE(again.extras.size(), after.extras.size());
        QCOMPARE(again.vehicleTypes.size(), after.vehicleTypes.size());
    }

    // Into an empty place: the services' per-type prices and commissions name the vehicle
    // types the copy created there.
    void copyIntoAnEmptyPlace() {
        TempContext t;
        Owner o(*t.context, m_cloud->baseUrl(), QStringLiteral("+22995100002"));
        CatalogueCopyModel copy(*t.context);
        await(copy.loadNow());
        copy.setSourceIndex(indexOf(copy.places(), "Akwa"));
        copy.setTargetIndex(indexOf(copy.places(), "Bonapriso"));
        await(copy.previewNow());
        QCOMPARE(copy.summary(), QStringLiteral("2 services, 2 options et 2 types de véhicule "
                                                "seront ajoutés à Bonapriso."));
        await(copy.sendNow());
        QCOMPARE(copy.error(), QString());

        const BootstrapPayload after = o.bootstrap();
        QString berline, suv;
        for (const NamedRecord &t : after.vehicleTypes) {
            // Akwa has types with the same names, so the place is checked first. The conditional
            // then picks which of the two variables receives the id.
            if (t.placeId == o.bonapriso) {
                (t.name == "Berline" ? berline : suv) = t.id;
            }
        }
        // The ids must be new ones: a price that named Akwa's Berline would refer to a type of
        // another place.
        QVERIFY(!berline.isEmpty() && !suv.isEmpty() && berline != o.akwaBerline);
        const ServiceRecord *lavage = o.service(after, o.bonapriso, "Lavage complet");
        QVERIFY(lavage);
        QCOMPARE(lavage->price, 3000.0);
        // The amounts are Akwa's and the ids Bonapriso's: 2500 for the new Berline, 4000 for the
        // new SUV.
        QCOMPARE(dump(lavage->vehiclePrices),
                 dump(Json{{{"vehicleTypeId", berline.toStdString()}, {"price", 2500}},
                           {{"vehicleTypeId", suv.toStdString()}, {"price", 4000}}}));
        // The 10% option names no type and arrives unchanged; the 15% one now names Bonapriso's
        // SUV.
        QCOMPARE(
            dump(lavage->commissionOptions),
            dump(Json{{{"percent", 10}}, {{"percent", 15}, {"vehicleTypeId", suv.toStdString()}}}));
        // Stored locally as the cloud answered.
        const QList<Service> local =
            await(CatalogRepository(t.db()).listServicesByPlace(o.localPlace(o.bonapriso)));
        QCOMPARE(local.size(), 2);
        // Compared as text, so the stored prices must match the cloud's answer down to their
        // order, with the new ids in them.
        QCOMPARE(local.first().vehiclePricesJson, dump(lavage->vehiclePrices));
    }

    // A creation refused part way (the cloud did the work; its answer is lost): the copy
    // stops and says what was added and what was not; run again, it adds only what is still
    // missing, and nothing twice.
    void aFailurePartWayStopsAndARerunCompletes() {
        TempContext t;
        Owner o(*t.context, m_cloud->baseUrl(), QStringLiteral("+22995100003"));
        // The proxy is put in after the Owner is set up, so the many answers of that setup do not
        // pass through it and are not counted.
        FaultProxy proxy(m_cloud->port());
        t.context->setConfiguredApiBaseUrl(proxy.baseUrl());
        CatalogueCopyModel copy(*t.context);
        await(copy.loadNow());
        copy.setSourceIndex(indexOf(copy.places(), "Akwa"));
        copy.setTargetIndex(indexOf(copy.places(), "Bonapriso"));
        // Every preview the choices started has ended: the answers counted below are the send's.
        QVERIFY(t.context->background().drain(10000));
        QVERIFY(copy.canSend());
        // The send reads the catalogue, then creates Berline, SUV, Cire, Parfum, …: the
        // answer to Cire's creation is refused.
        const int failAt = proxy.answersSeen() + 4;
        // From here the answers are the catalogue, Berline, SUV and then Cire, the fourth. With 7
        // seen so far, failAt is 11 and the fault is armed when the tenth has passed, so it meets
        // the next answer. The count then moves past that value, so the condition does not hold
        // again during the second send.
        connect(&proxy, &FaultProxy::answerSeen, this, [&proxy, failAt] {
            if (proxy.answersSeen() == failAt - 1) {
                proxy.armStatus(500, 1);
            }
        });
        await(copy.sendNow());
        QCOMPARE(copy.success(), QString());
        const QStringList report = copy.error().split(QLatin1Char('\n'));
        // Four lines: the cause, what was added, what was not, and the advice to try again.
        QCOMPARE(report.size(), 4);
        QVERIFY2(report.at(0).startsWith(QStringLiteral("La copie s’est arrêtée : ")),
                 qPrintable(report.at(0)));
        QCOMPARE(report.at(1), QStringLiteral("Ajoutés : Berline, SUV"));
        // The report goes by the answers the copy received. Cire counts as not added because its
        // creation was refused, even though the cloud had carried it out.
        QCOMPARE(report.at(2),
                 QStringLiteral("Non ajoutés : Cire, Parfum, Lavage complet, Aspiration"));
        QCOMPARE(report.at(3), catalogueText("copyRetry"));
        // Cire reached the cloud although its answer was lost: it is not added again.
        QCOMPARE(copy.summary(), QStringLiteral("2 services et 1 option seront ajoutés à "
                                                "Bonapriso."));

        // Parfum and the two services are left to create. Cire is skipped because the catalogue
        // read after the failure already contains it.
        await(copy.sendNow());
        QCOMPARE(copy.error(), QString());
        const BootstrapPayload after = o.bootstrap();
        // Each name once: a repeated Berline, SUV or Cire would mean that the second run had
        // started from the beginning.
        QCOMPARE(namesAt(after.vehicleTypes, o.bonapriso), QStringList({"Berline", "SUV"}));
        QCOMPARE(namesAt(after.extras, o.bonapriso), QStringList({"Cire", "Parfum"}));
        QCOMPARE(namesAt(after.services, o.bonapriso),
                 QStringList({"Lavage complet", "Aspiration"}));
    }

    // "Lavage complet" at 3 500 in every place that has it (Deido writes it in capitals):
    // each keeps its name, per-type prices and commissions; Bonapriso, without it, is left.
    void priceChangedInEveryPlace() {
        TempContext t;
        Owner o(*t.context, m_cloud->baseUrl(), QStringLiteral("+22995100004"));
        // Lustrage exists in Bonapriso alone. It adds a third name to the choice and a service
        // that the price change must leave as it is.
        await(t.context->cloudApi().createService(o.token, o.bonapriso, QStringLiteral("Lustrage"),
                                                  8000, std::nullopt, std::nullopt));
        // Kept from before the change, so that the lists of prices and commissions can be compared
        // afterwards.
        const BootstrapPayload before = o.bootstrap();
        ServicePriceModel prices(*t.context);
        await(prices.loadNow());
        // Deido's "LAVAGE complet" is the same service as Akwa's: one name.
        QCOMPARE(names(prices.names(), "label"),
                 QStringList({"Lavage complet", "Aspiration", "Lustrage"}));
        // Index 0 is "Lavage complet", the first of the names just checked.
        prices.setNameIndex(0);
        QVERIFY(!prices.canSend()); // no price typed yet
        // A decimal comma makes this twelve and a half. Prices must be whole, so the note says so
        // and sending stays off.
        prices.setNewPrice(QStringLiteral("12,5"));
        QCOMPARE(prices.note(), catalogueText("priceNotWhole"));
        QVERIFY(!prices.canSend());
        // The blank groups the thousands: "3 500" is read as 3500.
        prices.setNewPrice(QStringLiteral("3 500"));
        // One line for each place that has the service, with its own current price. Bonapriso does
        // not have it and gets no line.
        QCOMPARE(names(prices.lines(), "label"),
                 QStringList({"Akwa : 3\u202F000 F CFA → 3\u202F500 F CFA",
                              "Deido : 2\u202F800 F CFA → 3\u202F500 F CFA"}));
        QVERIFY(prices.canSend());

        await(prices.sendNow());
        QCOMPARE(prices.error(), QString());
        QCOMPARE(prices.success(),
                 QStringLiteral("Prix de « Lavage complet » changé dans 2 lieux."));
        const BootstrapPayload after = o.bootstrap();
        // The service is looked up in each place under the spelling used there, since service()
        // compares names exactly. This also shows that the update did not rename Deido's.
        for (const auto &[place, name] : {std::pair{o.akwa, QStringLiteral("Lavage complet")},
                                          std::pair{o.deido, QStringLiteral("LAVAGE complet")}}) {
            const ServiceRecord *was = o.service(before, place, name);
            const ServiceRecord *now = o.service(after, place, name);
            QVERIFY(was && now);
            QCOMPARE(now->price, 3500.0);
            // An update that sent just the new price could empty these lists on the cloud, so both
            // are compared with their state before.
            QCOMPARE(dump(now->vehiclePrices), dump(was->vehiclePrices));
            QCOMPARE(dump(now->commissionOptions), dump(was->commissionOptions));
        }
        QCOMPARE(o.service(after, o.bonapriso, "Lustrage")->price, 8000.0);
        QCOMPARE(o.service(after, o.akwa, "Aspiration")->price, 1000.0);
        // Locally too.
        const QList<Service> deido =
            await(CatalogRepository(t.db()).listServicesByPlace(o.localPlace(o.deido)));
        // Deido has a single service, so first() is the one that was changed.
        QCOMPARE(deido.first().price, 3500);
        QCOMPARE(deido.first().name, QStringLiteral("LAVAGE complet"));
        QCOMPARE(deido.first().vehiclePricesJson,
                 dump(o.service(before, o.deido, "LAVAGE complet")->vehiclePrices));

        // Again: each place already has that price; nothing is sent.
        QCOMPARE(names(prices.lines(), "label"), QStringList({"Akwa : déjà à 3\u202F500 F CFA",
                                                              "Deido : déjà à 3\u202F500 F CFA"}));
        // The name and the price are still chosen after the send. Going from 3500 to 3500 is no
        // change in either place, so there is nothing left to send.
        QVERIFY(!prices.canSend());
        QCOMPARE(prices.note(), catalogueText("priceChangeNothing"));
    }

    // From the places screen, at 960 and at 600 px wide: each dialog shows what it will do
    // with its buttons in view; the copy and the price change go through.
    void bothDialogsOnTheScreen() {
        Program p(m_cloud->baseUrl());
        Owner o(*p.context, m_cloud->baseUrl(), QStringLiteral("+22995100006"));
        await(p.context->session().setOnboardingComplete(true));
        p.context->connectivity().setOnline(true);
        await(p.context->router().navigate(QStringLiteral("/owner/places"), false));
        const QString plan =
            QStringLiteral("1 service, 1 option et 1 type de véhicule seront ajoutés à Deido.");
        // The narrow pass comes first and sends no copy, so the same plan is due at both widths.
        // In the opposite order Deido would already have everything when the second pass opens the
        // dialog, and the plan's text would not appear.
        for (const int width : {600, 960}) {
            // Tall enough to reach the buttons under the places; the dialogs then at 680.
            p.window()->resize(width, 1200);
            const QString size = QString::number(width);
            // named() finds the button once the screen has been built, so the first look waits for
            // it.
            QTRY_VERIFY_WITH_TIMEOUT(p.named(QStringLiteral("copyCatalogueOpen")), 10000);
            grab(p, QStringLiteral("owner_places-entries-") + size);
            QVERIFY(p.click(p.named(QStringLiteral("copyCatalogueOpen"))));
            p.window()->resize(width, 680);
            // No place is chosen here: the dialog must open with Akwa as the source and Deido as
            // the target for this text to appear.
            QTRY_VERIFY_WITH_TIMEOUT(p.shownText(plan), 10000);
            QQuickItem *send = p.named(QStringLiteral("copySend"));
            QVERIFY(send);
            QTRY_VERIFY(send->isEnabled() && inView(send)); // once the window's layout settles
            grab(p, QStringLiteral("owner_places-copy-") + size);
            // The copy is sent in the last pass alone, since it can add these entries just once.
            if (width == 960) {
                QVERIFY(p.click(send));
                QTRY_VERIFY_WITH_TIMEOUT(
                    p.shownText(QStringLiteral("Ajouté à Deido : 1 service, 1 option et 1 type "
                                               "de véhicule.")),
                    10000);
                // After the copy nothing is left to add, so the button must go off by itself.
                QTRY_VERIFY(!p.named(QStringLiteral("copySend"))->isEnabled());
                grab(p, QStringLiteral("owner_places-copy-done"));
            }
            QVERIFY(p.clickButton(catalogueText("close")));
            // Waits until the dialog is gone before the window changes size and the button for the
            // next one is clicked.
            QTRY_VERIFY(!p.named(QStringLiteral("copySend")));

            p.window()->resize(width, 1200);
            QVERIFY(p.click(p.named(QStringLiteral("priceChangeOpen"))));
            p.window()->resize(width, 680);
            // No service is chosen either: the first name is preselected, and before a price is
            // typed the line shows Akwa's current one.
            QTRY_VERIFY_WITH_TIMEOUT(p.shownText(QStringLiteral("Akwa : 3\u202F000 F CFA")), 10000);
            QVERIFY(p.type(QStringLiteral("priceNewPrice"), QStringLiteral("3500")));
            // The arrow and the new price join the line as soon as the typed text is a valid
            // price.
            QTRY_VERIFY(p.shownText(QStringLiteral("Deido : 2\u202F800 F CFA → 3\u202F500 F CFA")));
            QQuickItem *apply = p.named(QStringLiteral("priceSend"));
            QVERIFY(apply);
            QTRY_VERIFY(apply->isEnabled() && inView(apply));
            grab(p, QStringLiteral("owner_places-price-") + size);
            // The dialog is closed without clicking the apply button, so the next width finds the
            // same old prices of 3000 and 2800.
            QVERIFY(p.clickButton(catalogueText("close")));
            QTRY_VERIFY(!p.named(QStringLiteral("priceSend")));
        }
    }

    // The second place's update refused: the report names the place changed and the one not.
    void priceChangeStopsAtAFailure() {
        TempContext t;
        Owner o(*t.context, m_cloud->baseUrl(), QStringLiteral("+22995100005"));
        FaultProxy proxy(m_cloud->port());
        t.context->setConfiguredApiBaseUrl(proxy.baseUrl());
        ServicePriceModel prices(*t.context);
        await(prices.loadNow());
        // The first name is "Lavage complet", which Akwa has at 3000 and Deido at 2800, so 4000 is
        // a change in both.
        prices.setNameIndex(0);
        prices.setNewPrice(QStringLiteral("4000"));
        // The run reads the catalogue, updates Akwa, then Deido: the answer to Deido's update
        // is a refusal.
        const int failAt = proxy.answersSeen() + 3;
        // The answers are the catalogue, Akwa's update and then Deido's, the third. Arming the
        // fault once the second has passed makes it meet Deido's.
        connect(&proxy, &FaultProxy::answerSeen, this, [&proxy, failAt] {
            if (proxy.answersSeen() == failAt - 1) {
                // Refuses a single answer.
                proxy.armStatus(409, 1);
            }
        });
        await(prices.sendNow());
        const QStringList report = prices.error().split(QLatin1Char('\n'));
        // The same four-line form as the copy's report: the cause, the places changed, the places
        // not changed, and a last line.
        QCOMPARE(report.size(), 4);
        QVERIFY(report.at(0).startsWith(QStringLiteral("Le changement s’est arrêté : ")));
        QCOMPARE(report.at(1), QStringLiteral("Changés : Akwa"));
        QCOMPARE(report.at(2), QStringLiteral("Non changés : Deido"));
        // Akwa's local row follows; Deido's waits for a run that gets the cloud's answer.
        const QList<Service> akwa =
            await(CatalogRepository(t.db()).listServicesByPlace(o.localPlace(o.akwa)));
        // Akwa's local price is already the new one although the run stopped after it. The places
        // finished before a failure thus stay in step with the cloud.
        QCOMPARE(akwa.first().price, 4000);
    }
};

// The dialog test opens a window, so main() has to create a GUI application before the tests run.
QTEST_MAIN(TestCatalogueCopy)
#include "tst_catalogue_copy.moc"
