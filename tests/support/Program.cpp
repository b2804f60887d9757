/*
 * Runs the application inside the test process and drives its window as a person would. open()
 * builds the context, starts the program on it and waits until the router has left "/"; the
 * look-ups then walk the visible items from the window's root, and clicks and keys go to the
 * window. A restart is close() and then open(), which finds the same folder again.
 */
#include "Program.h"

#include "Router.h"
#include "Settings.h"
#include "TestSupport.h"

#include <QPointer>
#include <QTest>

namespace norvy::test {

Program::Program(const QString &baseUrl) {
    open(baseUrl);
}

Program::~Program() {
    close();
}

void Program::open(const QString &baseUrl) {
    context = std::make_unique<AppContext>(folder.filePath(QStringLiteral("com.norvy.app")));
    context->setConfiguredApiBaseUrl(baseUrl);
    startup = std::make_unique<Startup>(*context);
    // A failed check returns from open() at once, before the wait below.
    QCOMPARE(startup->start(), QString());
    // The first navigation leaves "/" for the start screen.
    QVERIFY(QTest::qWaitFor([this] { return !path().isEmpty() && path() != QStringLiteral("/"); },
                            5000));
}

void Program::close() {
    // The startup was built on the context, so it goes first; open() without close() would replace
    // the context under it.
    startup.reset();
    context.reset();
}

QString Program::path() const {
    return context->router().currentPath();
}

QList<QQuickItem *> Program::findAll(const std::function<bool(QQuickItem *)> &match) const {
    QList<QQuickItem *> found;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        // A hidden item hides its children too, so the whole branch is skipped.
        if (!item->isVisible()) {
            return;
        }
        if (match(item)) {
            found << item;
        }
        for (QQuickItem *child : item->childItems()) {
            walk(child);
        }
    };
    walk(window()->contentItem());
    return found;
}

QQuickItem *Program::find(const std::function<bool(QQuickItem *)> &match) const {
    const auto found = findAll(match);
    return found.isEmpty() ? nullptr : found.first();
}

QQuickItem *Program::button(const QString &label) const {
    const auto found = findAll([&](QQuickItem *item) {
        // Compared by class name, since Qt keeps this class in its private headers.
        return item->inherits("QQuickAbstractButton") && item->property("text").toString() == label;
    });
    return found.isEmpty() ? nullptr : found.last();
}

QQuickItem *Program::shownText(const QString &value) const {
    return find([&](QQuickItem *item) {
        return item->inherits("QQuickText") && item->property("text").toString() == value;
    });
}

QQuickItem *Program::named(const QString &objectName) const {
    return find([&](QQuickItem *item) { return item->objectName() == objectName; });
}

bool Program::click(QQuickItem *target) const {
    // The wait runs the event loop, which may delete the item; the pointer then turns null. A null
    // target, from a look-up that found nothing, also gives false.
    QPointer<QQuickItem> item(target);
    QTest::qWait(100); // let the screen finish its layout before aiming
    if (!item) {
        return false;
    }
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

bool Program::clickButton(const QString &label) const {
    QQuickItem *item = nullptr;
    return QTest::qWaitFor([&] { return (item = button(label)) != nullptr; }, 5000) && click(item);
}

bool Program::type(const QString &objectName, const QString &value) const {
    QQuickItem *field = named(objectName);
    if (!field) {
        return false;
    }
    field->forceActiveFocus();
    for (const QChar c : value) {
        if (c == QLatin1Char('\r')) {
            QTest::keyClick(window(), Qt::Key_Return);
        } else {
            // toLatin1() turns a character outside Latin-1 into 0, so value has to stay within it.
            QTest::keyClick(window(), c.toLatin1());
        }
    }
    return true;
}

void Program::reloadScreen() const {
    auto *loader = window()->findChild<QQuickItem *>(QStringLiteral("screen"));
    QVERIFY(loader);
    // Taken before the reload, so that the wait below follows the old screen and not its
    // replacement.
    const QPointer<QObject> old = loader->property("item").value<QObject *>();
    loader->setProperty("active", false);
    loader->setProperty("active", true);
    // The Loader deletes the old screen later; until then it can still be found.
    QTRY_VERIFY(old.isNull());
}

QString Program::setting(const QString &key) const {
    // The marker tells a key that is not stored from one stored empty.
    return await(getSetting(context->localDb(), key)).value_or(QStringLiteral("<absent>"));
}

} // namespace norvy::test
