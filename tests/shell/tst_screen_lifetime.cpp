#include "ActivityJournal.h"
#include "ActivitySync.h"
#include "AppContext.h"
#include "BackgroundWork.h"
#include "CatalogRepository.h"
#include "OnboardingCompanyModel.h"
#include "OnboardingDraft.h"
#include "OnboardingRecapModel.h"
#include "OnboardingRegisterModel.h"
#include "ScriptedServer.h"
#include "Session.h"
#include "TestSupport.h"

#include <QPointer>
#include <QTest>

#include <functional>

using namespace norvy;
using norvy::test::await;
using norvy::test::ScriptedServer;
using norvy::test::TempContext;

namespace {

// How long a request may transfer nothing before it ends: short, so that "the request then
// ending" happens within the test.
constexpr int kRequestLimitMs = 400;

// One screen action: builds its model on a prepared context and starts the action the way
// its screen does (fire-and-forget).
struct Action {
    std::function<void(AppContext &)> prepare;
    std::function<QObject *(AppContext &)> start;
    // What must hold once the request has ended, though the screen was gone.
    std::function<void(AppContext &)> check;
};

QByteArray signedIn() {
    return ScriptedServer::json("200 OK", R"({"token":"new-token","user":{"name":"Awa"}})");
}

} // namespace

Q_DECLARE_METATYPE(Action)

// A screen is left while its action waits for the cloud: the model is deleted, the request
// ends later, and nothing may touch the dead model; what the action owes the session still
// happens. Run under AddressSanitizer or valgrind, a write to the dead model is reported.
class TestScreenLifetime : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void screenLeftWhileWaiting_data() {
        QTest::addColumn<QList<QByteArray>>("answers");
        QTest::addColumn<Action>("action");

        const auto remembered = [](AppContext &c) {
            await(c.session().setMode(Session::Owner));
            await(c.session().setTokens(QStringLiteral("before"), QString()));
            await(c.session().setOwnerMeta(QStringLiteral("Ancien")));
        };
        const auto submitForm = [](const QString &tab) {
            return [tab](AppContext &c) -> QObject * {
                auto *form = new OnboardingRegisterModel(c);
                form->setTab(tab);
                form->setNationalNumber(QStringLiteral("97000001"));
                form->setPassword(QStringLiteral("secret1"));
                form->submit();
                return form;
            };
        };

        // Signed in, then the account's data never comes: the failed sign-in still puts the
        // remembered session back.
        QTest::addRow("sign-in, bootstrap hangs")
            << QList<QByteArray>{signedIn(), QByteArray()}
            << Action{remembered, submitForm(OnboardingRegisterModel::Login), [](AppContext &c) {
                          QCOMPARE(c.session().accessToken(), QStringLiteral("before"));
                          QCOMPARE(c.session().ownerName(), QStringLiteral("Ancien"));
                      }};
        QTest::addRow("registration hangs")
            << QList<QByteArray>{QByteArray()}
            << Action{remembered, submitForm(OnboardingRegisterModel::Register), [](AppContext &c) {
                          QCOMPARE(c.session().accessToken(), QStringLiteral("before"));
                      }};
        QTest::addRow("company creation hangs")
            << QList<QByteArray>{QByteArray()}
            << Action{remembered,
                      [](AppContext &c) -> QObject * {
                          auto *company = new OnboardingCompanyModel(c);
                          company->setName(QStringLiteral("Lavage Akwa"));
                          company->submit();
                          return company;
                      },
                      [](AppContext &c) { QCOMPARE(c.session().companyId(), QString()); }};
        QTest::addRow("provisioning hangs")
            << QList<QByteArray>{QByteArray()}
            << Action{[remembered](AppContext &c) {
                          remembered(c);
                          await(c.session().setCompanyId(QStringLiteral("c-1")));
                          OnboardingDraft &draft = c.onboardingDraft();
                          draft.ensureSlots(1);
                          draft.setPlaceName(0, QStringLiteral("Akwa"));
                          draft.setServiceName(0, 0, QStringLiteral("Lavage"));
                          draft.setEmployee(0, 0, QStringLiteral("Koffi"));
                      },
                      [](AppContext &c) -> QObject * {
                          auto *recap = new OnboardingRecapModel(c);
                          recap->confirm();
                          return recap;
                      },
                      [](AppContext &c) {
                          QVERIFY(!c.session().onboardingComplete());
                          QCOMPARE(c.onboardingDraft().places().first().name,
                                   QStringLiteral("Akwa"));
                      }};
    }
    void screenLeftWhileWaiting() {
        QFETCH(QList<QByteArray>, answers);
        QFETCH(Action, action);
        ScriptedServer server(answers);
        TempContext t;
        AppContext &context = *t.context;
        context.setConfiguredApiBaseUrl(server.baseUrl());
        context.setCloudInactivityTimeout(kRequestLimitMs);
        action.prepare(context);

        QPointer<QObject> model = action.start(context);
        QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), answers.size(), 10000);
        QVERIFY(model && model->property("busy").toBool());
        delete model; // the screen is left while its request waits
        QTRY_COMPARE_WITH_TIMEOUT(context.background().running(), 0, 20000);
        action.check(context);
    }

    // The context itself dies while a push it started waits for a cloud that never answers:
    // the push ends at once and nothing resumes into the dead context.
    void contextDiesWhilePushWaits() {
        ScriptedServer silent{QByteArray()};
        auto t = std::make_unique<TempContext>();
        AppContext &context = *t->context;
        context.setConfiguredApiBaseUrl(silent.baseUrl());
        await(context.session().setTokens(QStringLiteral("owner-token"), QString()));
        CatalogRepository places(t->db());
        const qint64 place = await(places.insertPlace("p1", "c1", QString(), "Akwa", "A-1"));
        Activity wash;
        wash.placeId = place;
        wash.clientLocalId = QStringLiteral("w1");
        wash.plate = QStringLiteral("LT-1");
        wash.serviceName = QStringLiteral("Lavage");
        wash.employeeName = QStringLiteral("Koffi");
        wash.performedAt = QStringLiteral("2025-03-03T10:00:00.000Z");
        wash.clientUpdatedAt = wash.performedAt;
        await(ActivityJournal(t->db()).insertPendingActivity(wash));

        context.activitySync().startFlushPending();
        context.activitySync().startRefreshSyncBadge();
        QTRY_COMPARE_WITH_TIMEOUT(silent.requests.size(), 1, 10000);
        QVERIFY(context.background().running() >= 1);
        t.reset();         // waits for nothing longer than the database's last request
        QTest::qWait(200); // late events of the dead context, if any, would land here
        QCOMPARE(silent.requests.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestScreenLifetime)
#include "tst_screen_lifetime.moc"
