/*
 * Checks, row by row, how a phone number is put together and which user-facing text is chosen for
 * a failed sign-in or registration. Inputs are raw strings, JSON bodies and exceptions built by a
 * small factory, so neither a cloud nor a window is needed. Expected texts come from the catalogue
 * by key, so rewording a message does not break a row. The rows for the general chooser follow its
 * order of precedence, and many are built so that two rules could apply and only the earlier one
 * gives the expected text.
 */
#include "AuthMessages.h"
#include "CloudApi.h"
#include "CloudErrors.h"
#include "TextCatalogue.h"

#include <QTest>

#include <memory>

using namespace norvy;

namespace {

// A failure of the given kind: "api" (status + JSON body, message as the client derives it),
// "network", "database" (the local store), "bad" (an unreadable success answer).
std::unique_ptr<std::exception> failure(const QString &kind, int status, const QByteArray &body,
                                        const QString &description) {
    // An empty body is not valid JSON, so it becomes an empty object instead of being parsed. The
    // description then plays the status text, as in the 403 rows with "Forbidden".
    if (kind == QLatin1String("api")) {
        const Json parsed = body.isEmpty() ? Json::object() : Json::parse(body.toStdString());
        return std::make_unique<ApiError>(status, apiErrorMessage(parsed, description), parsed);
    }
    if (kind == QLatin1String("network")) {
        return std::make_unique<NetworkError>(description);
    }
    if (kind == QLatin1String("database")) {
        // The code is the same for each database row; rows differ only in description, phase and
        // connection.
        return std::make_unique<LocalDbError>(description, 19);
    }
    // Any other kind ends here, not just "bad", so a misspelt kind in a row would be tested as an
    // unreadable answer.
    return std::make_unique<BadResponseError>(description);
}

} // namespace

// Qt Test runs each _data slot first, then the slot of the same name once per row. QFETCH finds
// values by column name and type, so both must agree with addColumn.
class TestAuthMessages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void composePhone_data() {
        QTest::addColumn<QString>("dialCode");
        QTest::addColumn<QString>("national");
        QTest::addColumn<QString>("phone");
        // The dial code is kept with its plus and only the national part is filtered: "97 00 00"
        // becomes 970000, giving +229970000.
        QTest::addRow("spaces dropped, 10 characters") << "+229"
                                                       << "97 00 00"
                                                       << "+229970000";
        QTest::addRow("dash, dot and space dropped") << "+228"
                                                     << "90-12.34 56"
                                                     << "+22890123456";
        // A plus is dropped from the national part even though the dial code keeps its own: "(07)
        // abc+1" leaves 071.
        QTest::addRow("letters and signs dropped") << "+225"
                                                   << "(07) abc+1"
                                                   << "+225071";
        // No national number is not an error at this level; the dial code comes back alone.
        QTest::addRow("empty national number") << "+229"
                                               << ""
                                               << "+229";
        // The first two characters are Arabic-Indic digits, which Unicode also classes as digits.
        // Only 0 to 9 may pass, so just 12 is left.
        QTest::addRow("non-ASCII digits dropped") << "+229" << u"٩٧12"_qs << "+22912";
    }
    void composePhone() {
        QFETCH(QString, dialCode);
        QFETCH(QString, national);
        QFETCH(QString, phone);
        // The qualifier is needed: inside the class the bare name would find this slot, not the
        // function under test.
        QCOMPARE(norvy::composePhone(dialCode, national), phone);
    }

    void validationErrorMessage_data() {
        QTest::addColumn<QByteArray>("error");
        QTest::addColumn<QString>("expected");
        // The raw string needs the delimiter j because the text itself contains a parenthesis
        // followed by a quote, which would end a plain one.
        QTest::addRow("phone too short")
            << QByteArray(
                   R"j({"fieldErrors":{"phone":["String must contain at least 3 character(s)"]}})j")
            << catalogueText("authErrorPhoneTooShort");
        // Both fields have errors here and phone wins over password. The upper case shows that
        // matching ignores case.
        QTest::addRow("phone too small, any case")
            << QByteArray(R"({"fieldErrors":{"phone":["TOO SMALL"],"password":["x"]}})")
            << catalogueText("authErrorPhoneTooShort");
        QTest::addRow("phone required") << QByteArray(R"({"fieldErrors":{"phone":["Required"]}})")
                                        << catalogueText("authErrorPhoneRequired");
        // The second text would match the too-short rule, but only the first entry is looked at,
        // so the required message is expected.
        QTest::addRow("only the first phone text counts")
            << QByteArray(R"({"fieldErrors":{"phone":["Required","at least 3"]}})")
            << catalogueText("authErrorPhoneRequired");
        // An empty phone list counts as no phone error, and the password is judged next.
        QTest::addRow("password at least 6")
            << QByteArray(R"({"fieldErrors":{"phone":[],"password":["At least 6 chars"]}})")
            << catalogueText("authErrorPasswordTooShortRegister");
        // A second wording for the same rule, in mixed case, without "at least".
        QTest::addRow("password 6 characters")
            << QByteArray(R"({"fieldErrors":{"password":["must be 6 CHARACTERs long"]}})")
            << catalogueText("authErrorPasswordTooShortRegister");
        QTest::addRow("password required")
            << QByteArray(R"({"fieldErrors":{"password":["Required"]}})")
            << catalogueText("authErrorPasswordRequired");
        // A field other than phone and password has no text of its own and gets the general one.
        QTest::addRow("name only") << QByteArray(R"({"fieldErrors":{"name":["Required"]}})")
                                   << catalogueText("authErrorValidation");
        // The form error's own text, "bad", is not shown to the user.
        QTest::addRow("form errors only")
            << QByteArray(R"({"fieldErrors":{},"formErrors":["bad"]})")
            << catalogueText("authErrorValidation");
        QTest::addRow("no fieldErrors")
            << QByteArray(R"({})") << catalogueText("authErrorValidation");
        // The array holds the word "phone" but is not an object, so it must give the general text
        // and not throw.
        QTest::addRow("fieldErrors not an object")
            << QByteArray(R"({"fieldErrors":["phone"]})") << catalogueText("authErrorValidation");
    }
    void validationErrorMessage() {
        QFETCH(QByteArray, error);
        QFETCH(QString, expected);
        QCOMPARE(norvy::validationErrorMessage(Json::parse(error.toStdString())), expected);
    }

    void authErrorMessage_data() {
        // Selects the exception that failure() builds. Status and body matter only for "api"; the
        // other kinds pass 0 and an empty body.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("description"); // status text, or the failure's text
        QTest::addColumn<bool>("bootstrap");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("expected");

        // Short names for the texts that serve as expected values in the table below.
        const QString network = catalogueText("authErrorNetwork");
        const QString offline = catalogueText("authErrorOffline");
        const QString generic = catalogueText("errorGeneric");
        const QString local = catalogueText("authErrorLocalDatabase");
        const QString credentials = catalogueText("authErrorInvalidCredentials");
        const QString registered = catalogueText("authErrorPhoneRegistered");
        const QString form = catalogueText("authErrorValidation");
        const QString session = catalogueText("authErrorSession");
        const QString forbidden = catalogueText("authErrorForbidden");
        const QString server = catalogueText("authErrorServer");
        const QString accountData = catalogueText("authErrorBootstrap");

        // Rule 1 and 2: failures without an HTTP answer.
        QTest::addRow("network, even offline")
            << "network" << 0 << QByteArray() << "refused" << false << false << network;
        // The same kind of failure gets the local database text only in the bootstrap phase. The
        // next two rows show that in the auth phase the connection alone decides between the
        // generic and the offline text.
        QTest::addRow("database words in bootstrap")
            << "database" << 0 << QByteArray() << "UNIQUE constraint failed: places.server_id"
            << true << true << local;
        QTest::addRow("database words in auth phase, online")
            << "database" << 0 << QByteArray() << "UNIQUE constraint failed" << false << true
            << generic;
        QTest::addRow("database words in auth phase, offline")
            << "database" << 0 << QByteArray() << "database is locked" << false << false << offline;
        // An unreadable answer has no text of its own in either phase; the connection flag picks
        // between offline and generic.
        QTest::addRow("bad answer in bootstrap, offline")
            << "bad" << 0 << QByteArray() << "missing places" << true << false << offline;
        QTest::addRow("bad answer, online")
            << "bad" << 0 << QByteArray() << "missing token" << false << true << generic;
        // Rule 3: validation bodies.
        QTest::addRow("validation with field errors")
            << "api" << 422
            << QByteArray(
                   R"({"code":"VALIDATION_ERROR","error":{"fieldErrors":{"password":["at least 6"]}}})")
            << "" << false << true << catalogueText("authErrorPasswordTooShortRegister");
        // A validation body that names no field falls back to the general form text, here in the
        // bootstrap phase.
        QTest::addRow("validation without field errors")
            << "api" << 422
            << QByteArray(R"({"code":"VALIDATION_ERROR","error":{"formErrors":[]}})") << "" << true
            << true << form;
        // Rule 4: codes, whatever the status.
        QTest::addRow("invalid credentials code, status 500")
            << "api" << 500 << QByteArray(R"({"code":"AUTH_INVALID_CREDENTIALS"})") << "" << false
            << true << credentials;
        // The code also comes before the general text for status 400, and the "x" in the body is
        // ignored.
        QTest::addRow("phone registered code")
            << "api" << 400 << QByteArray(R"({"code":"AUTH_PHONE_REGISTERED","error":"x"})") << ""
            << false << true << registered;
        // Rule 5: status 400.
        QTest::addRow("400 with field errors")
            << "api" << 400 << QByteArray(R"({"error":{"fieldErrors":{"phone":["Required"]}}})")
            << "" << false << true << catalogueText("authErrorPhoneRequired");
        QTest::addRow("400 plain")
            << "api" << 400 << QByteArray(R"({"error":"Bad"})") << "" << true << true << form;
        // Rule 6: known messages.
        QTest::addRow("401 Invalid credentials")
            << "api" << 401 << QByteArray(R"({"error":"Invalid credentials"})") << "" << false
            << true << credentials;
        // The \n is a JSON escape and becomes a real line break when parsed, so the message must
        // be trimmed before it is compared.
        QTest::addRow("message with blanks, any status")
            << "api" << 418 << QByteArray(R"({"error":"  Phone already registered \n"})") << ""
            << true << true << registered;
        // A 401 in the auth phase would otherwise mean wrong credentials; the known message
        // changes that to the session text.
        QTest::addRow("Invalid token in auth phase")
            << "api" << 401 << QByteArray(R"({"error":"Invalid token"})") << "" << false << true
            << session;
        // Rule 7: bootstrap statuses.
        QTest::addRow("bootstrap 401")
            << "api" << 401 << QByteArray(R"({"error":"Nope"})") << "" << true << true << session;
        QTest::addRow("bootstrap 403")
            << "api" << 403 << QByteArray() << "Forbidden" << true << true << forbidden;
        // The connection flag is false, but a server error with its own text keeps it; offline is
        // not considered.
        QTest::addRow("bootstrap 503")
            << "api" << 503 << QByteArray() << "Unavailable" << true << false << server;
        // A bootstrap status without a text of its own ends in the account data message.
        QTest::addRow("bootstrap 404") << "api" << 404 << QByteArray(R"({"error":"Not found"})")
                                       << "" << true << true << accountData;
        // Rule 8: auth statuses.
        QTest::addRow("auth 401") << "api" << 401 << QByteArray(R"({"error":"Wrong"})") << ""
                                  << false << true << credentials;
        QTest::addRow("auth 403") << "api" << 403 << QByteArray() << "Forbidden" << false << true
                                  << forbidden;
        // The message "Duplicate" is not a known one, so the status 409 alone leads to the
        // registered text.
        QTest::addRow("auth 409") << "api" << 409 << QByteArray(R"({"error":"Duplicate"})") << ""
                                  << false << true << registered;
        QTest::addRow("auth 500") << "api" << 500 << QByteArray() << "Internal" << false << true
                                  << server;
        QTest::addRow("auth 429 online: its text")
            << "api" << 429 << QByteArray(R"({"error":"  Slow down  "})") << "" << false << true
            << catalogueText("failureBusy"); // never the cloud's own English words
        // Unlike a 5xx, this status gives way to the offline text when the connection flag is
        // false.
        QTest::addRow("auth 429 offline") << "api" << 429 << QByteArray(R"({"error":"Slow down"})")
                                          << "" << false << false << offline;
        // A message of blanks counts as none. The refusal text carries a {status} placeholder,
        // which must come out as 418.
        QTest::addRow("auth 418 blank message")
            << "api" << 418 << QByteArray(R"({"error":"   "})") << "" << false << true
            << catalogueText("failureRefused")
                   .replace(QLatin1String("{status}"), QLatin1String("418"));
    }
    void authErrorMessage() {
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, description);
        QFETCH(bool, bootstrap);
        QFETCH(bool, online);
        QFETCH(QString, expected);
        // Returned through the base class, so the function under test has to tell the kinds apart
        // by the object's real type. The pointer keeps the exception alive during the call.
        const auto error = failure(kind, status, body, description);
        QCOMPARE(norvy::authErrorMessage(*error, bootstrap ? AuthPhase::Bootstrap : AuthPhase::Auth,
                                         online),
                 expected);
    }
};

// Runs without a GUI application, as nothing here opens a window.
QTEST_GUILESS_MAIN(TestAuthMessages)
#include "tst_auth_messages.moc"
