/*
 * Walks one running program, backed by its own cloud process, through five screens and compares
 * what the window draws with what Qt's accessibility interface offers. Each table row names a
 * screen: the test brings the program there, waits for its texts, sweeps the item tree for things
 * the accessible tree lacks, then looks up the texts and field labels the row lists. Each lookup
 * takes a fresh snapshot of the accessible tree, so it sees the screen as it stands at that call.
 * Rows share the program, its session and its local database, so their order matters.
 */
#include "AppContext.h"
#include "CatalogRepository.h"
#include "CloudApi.h"
#include "Connectivity.h"
#include "DevCloudProcess.h"
#include "OnboardingDraft.h"
#include "Program.h"
#include "Router.h"
#include "Session.h"
#include "Settings.h"
#include "TestSupport.h"
#include "TextCatalogue.h"

#include <QAccessible>
#include <QNetworkAccessManager>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <algorithm>
#include <functional>

using namespace norvy;
using norvy::test::await;
using norvy::test::DevCloudProcess;
using norvy::test::Program;

namespace {

// What assistive technology reads of one object.
struct Reading {
    // Stays NoRole when a lookup finds nothing, so a missing object fails a comparison with a real
    // role.
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString description;
    QString value;
    bool password = false;
    // A case-sensitive substring match: "Awa" is read by any longer name that holds it. An empty
    // text would match any reading, so the sweep leaves empty texts out beforehand.
    bool reads(const QString &text) const {
        return name.contains(text) || description.contains(text) || value.contains(text);
    }
    // Qt gives a password field no name at all; its label is then read as the description.
    QString label() const { return password && name.isEmpty() ? description : name; }
};

// The sweep uses this twice: to pick the objects whose labels count as read, and to decide whether
// a control took a proper role. A role added here loosens both checks.
bool isControl(QAccessible::Role role) {
    return role == QAccessible::Button || role == QAccessible::EditableText ||
           role == QAccessible::ComboBox || role == QAccessible::CheckBox ||
           role == QAccessible::RadioButton || role == QAccessible::PageTab;
}

// The accessible tree of the window, as a screen reader walks it.
QHash<QObject *, Reading> readTree(QQuickWindow *window) {
    // Controls take their roles once assistive technology is on.
    QAccessible::setActive(true);
    // Keyed by object, so a QQuickItem can be looked up directly. Nodes without an object share
    // the null key, where the last one visited stays.
    QHash<QObject *, Reading> tree;
    // A std::function captured by reference lets the lambda call itself for the children.
    std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
        // An invisible node ends the walk for its whole branch, so its children are absent from
        // the result too. The null test is needed because both the root query and child() may
        // return null.
        if (!node || !node->isValid() || node->state().invisible) {
            return;
        }
        tree.insert(node->object(),
                    Reading{node->role(), node->text(QAccessible::Name),
                            node->text(QAccessible::Description), node->text(QAccessible::Value),
                            bool(node->state().passwordEdit)});
        for (int i = 0; i < node->childCount(); ++i) {
            walk(node->child(i));
        }
    };
    walk(QAccessible::queryAccessibleInterface(window));
    return tree;
}

// An icon is a glyph of the icon font, in the private use area; the dot between a header's
// company and place only separates them. Neither carries anything to read.
bool isGlyph(const QString &text) {
    // The empty test must come before at(0), which needs at least one character. Only the first
    // UTF-16 unit is examined, so a longer text that merely starts with an icon is still expected
    // to be read.
    return (text.size() <= 2 && !text.isEmpty() &&
            text.at(0).category() == QChar::Other_PrivateUse) ||
           text == QStringLiteral("·");
}

// Everything on screen that assistive technology cannot read: controls without a name or out
// of the tree, and texts that neither they nor an ancestor read out.
QStringList unreadable(const Program &p) {
    const QHash<QObject *, Reading> tree = readTree(p.window());
    // A caption drawn beside a field is often not a node itself. If its text equals the label of
    // some control, it is read out with that control and is no problem.
    QSet<QString> controlNames;
    for (const Reading &reading : tree) {
        if (isControl(reading.role)) {
            controlNames.insert(reading.label());
        }
    }
    // Starts at the item itself and climbs its parents, so the text drawn inside a button passes
    // when the button's own name contains it.
    const auto readBy = [&tree](QQuickItem *item, const QString &text) {
        for (QQuickItem *at = item; at; at = at->parentItem()) {
            if (tree.contains(at) && tree.value(at).reads(text)) {
                return true;
            }
        }
        return false;
    };
    // A combo box holds a text input of its own. That part is not judged as a separate control;
    // the combo box answers for it.
    const auto insideCombo = [](QQuickItem *item) {
        for (QQuickItem *at = item->parentItem(); at; at = at->parentItem()) {
            if (at->inherits("QQuickComboBox")) {
                return true;
            }
        }
        return false;
    };
    // Problems are gathered instead of failing on the first, so one run reports everything wrong
    // on a screen.
    QStringList problems;
    for (QQuickItem *item : p.findAll([](QQuickItem *) { return true; })) {
        // An item without a text property gives an invalid QVariant, hence an empty string, and
        // drops out of the text check below.
        const QString text = item->property("text").toString().trimmed();
        // Types are matched by class name along the inheritance chain, so controls derived from
        // these in QML count as well.
        const bool control = item->inherits("QQuickAbstractButton") ||
                             item->inherits("QQuickComboBox") ||
                             (item->inherits("QQuickTextInput") && !insideCombo(item));
        if (control) {
            // The object name identifies the control in the failure message; its text stands in
            // when no name is set.
            const QString what = QString::fromLatin1(item->metaObject()->className()) +
                                 QLatin1Char(' ') +
                                 (item->objectName().isEmpty() ? text : item->objectName());
            // The order gives the most precise message: an object missing from the tree would
            // otherwise come back as a default reading and be reported as having no control role.
            if (!tree.contains(item)) {
                problems << QStringLiteral("control out of the tree: ") + what;
            } else if (!isControl(tree.value(item).role)) {
                problems << QStringLiteral("control without a control role: ") + what;
            } else if (tree.value(item).label().trimmed().isEmpty()) {
                problems << QStringLiteral("unnamed control: ") + what;
            }
            // A name such as a caption does not tell which entry is chosen, so the displayed
            // choice must be read too, separately from the checks above.
            if (item->inherits("QQuickComboBox")) {
                const QString shown = item->property("displayText").toString();
                if (!shown.isEmpty() && !tree.value(item).reads(shown)) {
                    problems << QStringLiteral("choice not read: ") + shown;
                }
            }
        } else if (item->inherits("QQuickText") && !text.isEmpty() && !isGlyph(text) &&
                   !readBy(item, text) && !controlNames.contains(text)) {
            problems << QStringLiteral("text not read: ") + text;
        }
    }
    return problems;
}

// Whether some object of the tree reads this text with one of these roles.
bool readAs(const Program &p, const QString &text, const QList<QAccessible::Role> &roles) {
    // Role and text must match on the same object; a button reading the text does not satisfy a
    // search for a heading.
    const QHash<QObject *, Reading> tree = readTree(p.window());
    return std::any_of(tree.cbegin(), tree.cend(), [&](const Reading &reading) {
        return roles.contains(reading.role) && reading.reads(text);
    });
}

// The text field labelled so, or an empty reading.
Reading field(const Program &p, const QString &label) {
    const QHash<QObject *, Reading> tree = readTree(p.window());
    for (const Reading &reading : tree) {
        // The label must be equal, not just contained, so a field whose label merely includes the
        // wanted words is not taken for it.
        if (reading.role == QAccessible::EditableText && reading.label() == label) {
            return reading;
        }
    }
    return {};
}

} // namespace

// What the screens show, a screen reader reads: every control is named, every text that
// carries information (a code, a price, an error line) is in the accessible tree.
class TestAccessibility : public QObject {
    Q_OBJECT

    std::unique_ptr<DevCloudProcess> m_cloud;
    // One program walked through every screen, as a person would; each starts freshly built.
    std::unique_ptr<Program> m_program;

    // An owner signed in with a company, and a wizard draft of one place.
    void seedRecap(Program &p) {
        // Declared before the api that uses it, so it is destroyed after it.
        QNetworkAccessManager network;
        CloudApi api(network, m_cloud->baseUrl(), QString());
        // The counter outlives the call because two rows seed an owner in the same cloud. The
        // first gets +22997000001, the second +22997000002, so no phone is registered twice.
        static int owners = 0;
        const QString phone = QStringLiteral("+2299700%1").arg(++owners, 4, 10, QLatin1Char('0'));
        const QString token = await(api.registerOwner(phone, QStringLiteral("secret1"))).token;
        const QString company = await(api.createCompany(token, QStringLiteral("Lavo Express")));
        Session &session = p.context->session();
        await(session.setMode(Session::Owner));
        await(session.setTokens(token, QString()));
        await(session.setCompanyId(company));
        // The stored count agrees with the single slot made in the draft below.
        await(setSetting(p.context->localDb(), SettingKey::OnboardingPlaceCount,
                         QStringLiteral("1")));
        OnboardingDraft &draft = p.context->onboardingDraft();
        // Clears what an earlier seeding left in the shared program. The slot and the extra are
        // each created before the setters address them by index 0.
        draft.reset();
        draft.ensureSlots(1);
        draft.setPlaceName(0, QStringLiteral("Akwa"));
        draft.setServiceName(0, 0, QStringLiteral("Lavage"));
        draft.setServicePrice(0, 0, 2000);
        draft.addExtra(0);
        draft.setExtraName(0, 0, QStringLiteral("Cire"));
        draft.setExtraPrice(0, 0, 500);
        draft.setEmployee(0, 0, QStringLiteral("Awa"));
        await(p.context->router().navigate(QStringLiteral("/owner/onboarding/recap"), true));
        // Rebuilds the screen after the data is in place, so it starts from the seeded draft.
        p.reloadScreen();
        // Polls until the price line appears. On a timeout it returns from this helper only, and
        // the calling test goes on to its own checks.
        QTRY_VERIFY(p.shownText(QStringLiteral("Lavage — 2000 F CFA")));
    }

private Q_SLOTS:
    void initTestCase() {
        m_cloud = std::make_unique<DevCloudProcess>();
        QVERIFY(m_cloud->isRunning());
        // Needs the cloud's address, so the cloud process must be started first.
        m_program = std::make_unique<Program>(m_cloud->baseUrl());
    }
    void cleanupTestCase() {
        // The program goes first, so it never outlives the cloud it talks to.
        m_program.reset();
        m_cloud.reset();
    }

    void everythingShownIsRead_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QStringList>("texts");  // must be read as static text or a heading
        QTest::addColumn<QStringList>("fields"); // must label a text field
        QTest::newRow("mode choice")
            << "mode"
            << QStringList{catalogueText("modeRolePrompt"), catalogueText("modeOwnerDescription"),
                           catalogueText("modeSubtitle")}
            << QStringList{};
        QTest::newRow("registration with an error")
            << "registration"
            << QStringList{catalogueText("authErrorPhoneRequired"), catalogueText("registerTitle")}
            << QStringList{catalogueText("phone"), catalogueText("password")};
        // These texts mirror what seedRecap puts in the draft; change both together.
        QTest::newRow("recap") << "recap"
                               << QStringList{"Akwa", "Lavage — 2000 F CFA", "Cire — 500 F CFA",
                                              "Awa", catalogueText("servicesTitle")}
                               << QStringList{};
        // The place code is known only after saving, so the test appends it to this row's texts.
        QTest::newRow("codes") << "codes"
                               << QStringList{catalogueText("onboardingRecapSuccess"),
                                              catalogueText("onboardingRecapCodesIntro")}
                               << QStringList{};
        QTest::newRow("till closing with an amount typed")
            << "closing"
            << QStringList{catalogueText("closingExpected"),
                           QStringLiteral("Excédent : 1\u202F500 F CFA"),
                           catalogueText("closingFirst"), catalogueText("closingNoEmployee")}
            << QStringList{catalogueText("closingCounted"), catalogueText("closingNote")};
    }
    void everythingShownIsRead() {
        QFETCH(QString, screen);
        // QFETCH makes a local copy, so the codes branch can append to it without touching the
        // table.
        QFETCH(QStringList, texts);
        QFETCH(QStringList, fields);
        Program &p = *m_program;
        p.context->connectivity().setOnline(true);
        if (screen == QStringLiteral("registration")) {
            await(p.context->session().setMode(Session::Owner));
            await(p.context->session().setTokens(QString(), QString()));
            await(p.context->router().navigate(QStringLiteral("/owner/onboarding/register"), true));
            p.reloadScreen();
            // Submitting the untouched form is what brings up the phone error.
            QVERIFY(p.clickButton(catalogueText("registerAction")));
            QTRY_VERIFY(p.shownText(catalogueText("authErrorPhoneRequired")));
        } else if (screen == QStringLiteral("recap")) {
            seedRecap(p);
        } else if (screen == QStringLiteral("codes")) {
            seedRecap(p);
            QVERIFY(p.clickButton(catalogueText("onboardingConfirmSave")));
            // Saving goes through the cloud process, so it gets 10 seconds instead of the default
            // 5.
            QTRY_VERIFY_WITH_TIMEOUT(p.shownText(catalogueText("onboardingRecapSuccess")), 10000);
            const auto places = await(CatalogRepository(p.context->localDb()).listPlaces());
            // The closing row inserts another place into this same database, so it must stay after
            // this one in the table.
            QCOMPARE(places.size(), 1);
            QVERIFY(p.shownText(places.first().code));
            texts << places.first().code; // the code the cloud gave
        } else if (screen == QStringLiteral("closing")) {
            // A place of its own, without washers: the form says so under the amount.
            const qint64 place =
                await(CatalogRepository(p.context->localDb())
                          .insertPlace(QStringLiteral("p-closing"), QStringLiteral("c-closing"),
                                       QStringLiteral("Lavo"), QStringLiteral("Caisse"),
                                       QStringLiteral("CAI-001")));
            // Takes the local row id that insertPlace returned, not the text id "p-closing".
            await(setSelectedPlaceId(p.context->localDb(), place));
            Session &session = p.context->session();
            await(session.setMode(Session::Owner));
            // The token is plain made-up text, since no owner is registered with the cloud in this
            // branch.
            await(session.setTokens(QStringLiteral("owner"), QString()));
            await(session.setOnboardingComplete(true));
            await(p.context->router().navigate(QStringLiteral("/owner/closing"), true));
            p.reloadScreen();
            // The form must be up before an amount can be typed into it.
            QTRY_VERIFY(p.shownText(catalogueText("closingFirst")));
            QVERIFY(p.type(QStringLiteral("closingCounted"), QStringLiteral("1500")));
            QTRY_VERIFY(p.shownText(QStringLiteral("Excédent : 1\u202F500 F CFA")));
        } else {
            await(p.context->router().navigate(QStringLiteral("/mode"), true));
            p.reloadScreen();
            QVERIFY(p.clickButton(catalogueText("modeOwner")));
            QTRY_VERIFY(p.shownText(catalogueText("modeOwnerDescription")));
        }

        // The sweep judges only what is on screen and accepts a text read by a control. The loops
        // below add what it cannot tell: that the listed texts are there, under a text or heading
        // role, and that the listed labels belong to text fields.
        const QStringList problems = unreadable(p);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        for (const QString &text : texts) {
            QVERIFY2(readAs(p, text, {QAccessible::StaticText, QAccessible::Heading}),
                     qPrintable(text));
        }
        for (const QString &label : fields) {
            QCOMPARE(field(p, label).role, QAccessible::EditableText);
        }
        if (screen == QStringLiteral("registration")) {
            // The phone check below guards the other side: a field that should be heard must not
            // be masked.
            QVERIFY(field(p, catalogueText("password")).password); // never read out as typed
            QVERIFY(!field(p, catalogueText("phone")).password);
        }
    }
};

// Creates a GUI application, which the window and its accessible tree need.
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
