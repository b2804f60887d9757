/*
 * Checks the key and value settings table and the Session that keeps its state there, with a fresh
 * TempContext for each test. The settings tests write through the setters and read back both
 * through the getters and as raw rows, because a missing row and an empty value mean different
 * things. The session tests either fill the table and call hydrate, or call the session's setters
 * and then a logout, and look at fields and rows. The two are compared apart since a failed write
 * leaves them different.
 */
#include "LocalDb.h"
#include "Session.h"
#include "Settings.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QTest>

using namespace norvy;
using norvy::test::await;
using norvy::test::TempContext;

namespace {
using Settings = QList<QPair<QString, QString>>;

// Writes the pairs in list order, waiting for each write, so a key given twice would end with its
// last value.
void store(LocalDb &db, const Settings &settings) {
    for (const auto &[key, value] : settings) {
        await(setSetting(db, key, value));
    }
}

// Reads the raw text of a key. The marker is a text no test writes, so a missing row cannot pass
// for one that holds empty text.
QString stored(LocalDb &db, const QString &key) {
    return await(getSetting(db, key)).value_or(QStringLiteral("<absent>"));
}
} // namespace

class TestSettingsSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void setSettingInsertsThenReplaces() {
        TempContext t;
        QCOMPARE(await(getSetting(t.db(), QStringLiteral("welcome_seen"))), std::nullopt);
        await(setSetting(t.db(), QStringLiteral("welcome_seen"), QStringLiteral("0")));
        await(setSetting(t.db(), QStringLiteral("welcome_seen"), QStringLiteral("1")));
        // Plain SQL shows how many rows the key has: a second insert in place of a replacement
        // would leave two, which getSetting alone could hide.
        const auto rows = await(t.db().select(
            QStringLiteral("SELECT value FROM local_settings WHERE key = 'welcome_seen'")));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value("value").toString(), QStringLiteral("1"));
        // Empty text is a value like another: it reads back as a present, empty string, unlike the
        // nullopt of a key not yet written.
        await(setSetting(t.db(), QStringLiteral("welcome_seen"), QStringLiteral("")));
        QCOMPARE(await(getSetting(t.db(), QStringLiteral("welcome_seen"))),
                 std::optional<QString>(QString()));
    }

    void selectedPlaceId_data() {
        QTest::addColumn<QVariant>("stored"); // null: never written
        QTest::addColumn<QVariant>("expected");
        QTest::addRow("absent") << QVariant() << QVariant();
        QTest::addRow("empty") << QVariant(QString()) << QVariant();
        QTest::addRow("letters") << QVariant(QStringLiteral("abc")) << QVariant();
        // A fraction is no id and is not rounded to 7; like letters or "inf" it reads as no
        // selection. Blanks around a whole number are allowed, as the last row shows.
        QTest::addRow("fraction") << QVariant(QStringLiteral("7.5")) << QVariant();
        QTest::addRow("infinite") << QVariant(QStringLiteral("inf")) << QVariant();
        QTest::addRow("seven") << QVariant(QStringLiteral("7")) << QVariant(qint64(7));
        QTest::addRow("padded") << QVariant(QStringLiteral(" 12 ")) << QVariant(qint64(12));
    }
    void selectedPlaceId() {
        QFETCH(QVariant, stored);
        QFETCH(QVariant, expected);
        TempContext t;
        // "absent" and "empty" both expect no id, but only "absent" may skip the write. Its
        // QVariant has no type, while that of "empty" holds a QString, so the type test lets the
        // empty text reach the table.
        if (!stored.isNull() || stored.typeId() == QMetaType::QString) {
            await(setSetting(t.db(), SettingKey::SelectedPlaceId, stored.toString()));
        }
        const auto id = await(getSelectedPlaceId(t.db()));
        QCOMPARE(id.has_value(), !expected.isNull());
        if (id) {
            QCOMPARE(*id, expected.toLongLong());
        }
    }

    void selectedPlaceIdRoundTrip() {
        TempContext t;
        await(setSelectedPlaceId(t.db(), 42));
        QCOMPARE(stored(t.db(), SettingKey::SelectedPlaceId), QStringLiteral("42"));
        QCOMPARE(await(getSelectedPlaceId(t.db())), std::optional<qint64>(42));
        // Deselecting writes empty text and keeps the row: the raw read gives "" and not the
        // marker, and the getter turns that into nullopt.
        await(setSelectedPlaceId(t.db(), std::nullopt));
        QCOMPARE(stored(t.db(), SettingKey::SelectedPlaceId), QString());
        QCOMPARE(await(getSelectedPlaceId(t.db())), std::nullopt);
    }

    void hydrateReadsTheSettings_data() {
        QTest::addColumn<Settings>("settings");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("hasAccess");
        QTest::addColumn<bool>("hasPlace");
        QTest::addColumn<bool>("onboarding");
        QTest::addColumn<QVariant>("companyId"); // null QVariant: none

        QTest::addRow("empty table")
            << Settings{} << "unset" << false << false << false << QVariant();
        QTest::addRow("owner complete")
            << Settings{{"mode", "owner"},
                        {"access_token", "tok"},
                        {"onboarding_complete", "1"},
                        {"company_id", "c-1"}}
            << "owner" << true << false << true << QVariant(QStringLiteral("c-1"));
        // The stored mode must match exactly: "Owner" is not "owner" and, like an unknown word,
        // falls back to "unset" without an error.
        QTest::addRow("capitalised mode")
            << Settings{{"mode", "Owner"}} << "unset" << false << false << false << QVariant();
        QTest::addRow("unknown mode")
            << Settings{{"mode", "admin"}} << "unset" << false << false << false << QVariant();
        // Onboarding is complete with "1"; the text "true" reads as false, while the mode beside
        // it is still taken.
        QTest::addRow("onboarding true text")
            << Settings{{"mode", "owner"}, {"onboarding_complete", "true"}} << "owner" << false
            << false << false << QVariant();
        // An empty token counts as no token, but an empty company id stays an empty, non-null
        // string. That is how a cleared id differs from one that was not stored.
        QTest::addRow("cleared values")
            << Settings{{"mode", "employee"},
                        {"access_token", ""},
                        {"place_token", "pt"},
                        {"company_id", ""}}
            << "employee" << false << true << false << QVariant(QStringLiteral(""));
    }
    void hydrateReadsTheSettings() {
        QFETCH(Settings, settings);
        QFETCH(QString, mode);
        QFETCH(bool, hasAccess);
        QFETCH(bool, hasPlace);
        QFETCH(bool, onboarding);
        QFETCH(QVariant, companyId);
        TempContext t;
        store(t.db(), settings);
        Session session(t.db());
        // Connected before hydrate, so that its one signal is counted.
        QSignalSpy hydratedSpy(&session, &Session::hydratedChanged);
        QVERIFY(!session.hydrated());
        await(session.hydrate());
        QVERIFY(session.hydrated());
        QCOMPARE(hydratedSpy.count(), 1);
        QCOMPARE(session.mode(), mode);
        QCOMPARE(session.hasAccessToken(), hasAccess);
        QCOMPARE(session.hasPlaceToken(), hasPlace);
        QCOMPARE(session.onboardingComplete(), onboarding);
        // A comparison of QStrings treats null and empty as equal, so absent and cleared ids need
        // this separate check.
        QCOMPARE(session.companyId().isNull(), companyId.isNull());
        QCOMPARE(session.companyId(), companyId.toString());
        QCOMPARE(session.hasCompanyId(), !companyId.toString().isEmpty());
    }

    void hydrateNeverFails() {
        TempContext t;
        Session session(t.db());
        await(session.setMode(Session::Owner));
        // With the table gone, the read inside hydrate fails. The mode set just above must not
        // outlive that: the session goes back to Unset and still reports itself hydrated.
        await(t.db().execute(QStringLiteral("DROP TABLE local_settings")));
        await(session.hydrate()); // must not throw
        QCOMPARE(session.mode(), Session::Unset);
        QVERIFY(session.hydrated());
    }

    void logoutOwnerKeepsThePlaceLink() {
        TempContext t;
        Session session(t.db());
        await(session.setMode(Session::Owner));
        await(session.setTokens(QStringLiteral("owner-token"), QStringLiteral("place-token")));
        await(session.setOnboardingComplete(true));
        await(session.setCompanyId(QStringLiteral("c-1")));
        await(session.setOwnerMeta(QStringLiteral("Awa")));
        await(setSetting(t.db(), SettingKey::WelcomeSeen, QStringLiteral("1")));

        // Created after the setup, so that the change made by setMode is not counted with the one
        // made by the logout.
        QSignalSpy modeSpy(&session, &Session::modeChanged);
        await(session.logoutOwner());
        QCOMPARE(modeSpy.count(), 1);
        QCOMPARE(session.mode(), Session::Unset);
        QVERIFY(!session.hasAccessToken());
        QCOMPARE(session.placeToken(), QStringLiteral("place-token"));
        QVERIFY(!session.onboardingComplete());
        // The logout overwrites the owner's rows with empty text, and the onboarding flag with
        // "0"; the rows themselves stay.
        QCOMPARE(stored(t.db(), SettingKey::AccessToken), QString());
        QCOMPARE(stored(t.db(), SettingKey::CompanyId), QString());
        QCOMPARE(stored(t.db(), SettingKey::OwnerName), QString());
        QCOMPARE(stored(t.db(), SettingKey::OnboardingComplete), QStringLiteral("0"));
        QCOMPARE(stored(t.db(), SettingKey::Mode), QString());
        QCOMPARE(stored(t.db(), SettingKey::PlaceToken), QStringLiteral("place-token"));
        QCOMPARE(stored(t.db(), SettingKey::WelcomeSeen), QStringLiteral("1"));

        // A second session on the same database knows only what was written, so it proves the rows
        // and not the fields of the first.
        Session reread(t.db());
        await(reread.hydrate());
        QCOMPARE(reread.companyId(), QStringLiteral("")); // cleared, not absent
        QVERIFY(!reread.hasCompanyId());
        QCOMPARE(reread.placeToken(), QStringLiteral("place-token"));
    }

    void logoutEmployeePlaceKeepsTheOwner() {
        TempContext t;
        Session session(t.db());
        await(session.setMode(Session::Employee));
        await(session.setTokens(QStringLiteral("owner-token"), QStringLiteral("place-token")));
        await(session.setOnboardingComplete(true));
        await(session.setCompanyId(QStringLiteral("c-1")));
        await(session.logoutEmployeePlace());
        QCOMPARE(session.mode(), Session::Unset);
        QVERIFY(!session.hasPlaceToken());
        QCOMPARE(session.accessToken(), QStringLiteral("owner-token"));
        QVERIFY(session.onboardingComplete());
        QCOMPARE(stored(t.db(), SettingKey::PlaceToken), QString());
        // Neither employee key is written by this test, yet both must read as empty and not as
        // "<absent>": the logout itself stores the empty text.
        QCOMPARE(stored(t.db(), SettingKey::EmployeeSelfName), QString());
        QCOMPARE(stored(t.db(), SettingKey::EmployeeServerId), QString());
        QCOMPARE(stored(t.db(), SettingKey::Mode), QString());
        QCOMPARE(stored(t.db(), SettingKey::AccessToken), QStringLiteral("owner-token"));
        QCOMPARE(stored(t.db(), SettingKey::CompanyId), QStringLiteral("c-1"));
    }

    // setMode changes the field before the write and does not take it back: LocalDbError reaches
    // the caller while mode() already says Owner. The field is therefore no proof that the value
    // was stored.
    void failedWriteLeavesTheFieldsAhead() {
        TempContext t;
        Session session(t.db());
        await(t.db().execute(QStringLiteral("DROP TABLE local_settings")));
        QVERIFY_THROWS_EXCEPTION(LocalDbError, await(session.setMode(Session::Owner)));
        QCOMPARE(session.mode(), Session::Owner);
    }
};

QTEST_GUILESS_MAIN(TestSettingsSession)
#include "tst_settings_session.moc"
