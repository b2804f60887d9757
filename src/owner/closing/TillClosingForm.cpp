/*
 * Carries one till count from choosing a place to storing the closing. Loading a place reads its
 * washers, this computer's till and the cash since the last closing, then publishes them through
 * applyPlace and setExpected, which refresh the difference and the right to confirm. Two request
 * counters guard that shared state, m_loads for whole loads and m_expectedReads for the cash
 * alone, so a slow answer is dropped once a newer request has started. confirmNow needs a place,
 * its cash and a selected washer; after storing, it empties the form and reads the cash again.
 */
#include "TillClosingForm.h"

#include "ActivitySync.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "ClosingArrivals.h"
#include "Formatting.h"
#include "Francs.h"
#include "TextCatalogue.h"
#include "TillDifference.h"
#include "WashRefresh.h"

#include <QLoggingCategory>
#include <QUuid>

namespace norvy {

namespace {
Q_LOGGING_CATEGORY(lcClosingForm, "norvy.closing")
} // namespace

// The program's context must already exist, since its pointer is dereferenced here.
TillClosingForm::TillClosingForm(QObject *parent)
    : TillClosingForm(*AppContext::program(), parent) {}

TillClosingForm::TillClosingForm(AppContext &context, QObject *parent)
    : ScreenModel(context, parent)
    , m_employeesModel(new RecordListModel(
          {QStringLiteral("employeeId"), QStringLiteral("name"), QStringLiteral("serverId")},
          QStringLiteral("employeeId"), this)) {
    // Without a place there is no cash to refresh; choosing one later reads it in full.
    ClosingArrivals::follow(context, this, [this] {
        if (m_placeId) {
            run(&TillClosingForm::reloadExpectedNow, "till closing expected cash");
        }
    });
    // The owner may add or remove a washer while the form is open: the list follows.
    connect(&context.washRefresh(), &WashRefresh::catalogueChanged, this, [this] {
        if (m_placeId) {
            const std::optional<qint64> place = m_placeId;
            run([this, place] { return loadPlaceNow(place); }, "till closing washers");
        }
    });
}

TillClosingForm::~TillClosingForm() = default;

// The ellipsis also returns after a change of place and after a failed load, as both empty
// m_expected.
QString TillClosingForm::expectedText() const {
    return m_expected ? formatMoney(double(m_expected->amount)) : QStringLiteral("…");
}

QString TillClosingForm::washesLine() const {
    return m_expected ? washesLineFor(m_expected->washes) : QString();
}

QString TillClosingForm::sinceLine() const {
    return m_expected ? sinceLineFor(*m_expected) : QString();
}

// Zero or less takes the "none" text, 1 the singular, and 12 the plural with its count filled in.
QString TillClosingForm::washesLineFor(qint64 washes) {
    if (washes <= 0) {
        return catalogueText("closingWashesNone");
    }
    return fillPlaceholders(catalogueText(washes == 1 ? "closingWashesOne" : "closingWashes"),
                            {{QStringLiteral("count"), formatNumberFr(double(washes))}});
}

QString TillClosingForm::sinceLineFor(const ClosingBook::CashSince &since) {
    if (since.lastClosedAt.isEmpty()) {
        return catalogueText("closingFirst");
    }
    const SpreadsheetMoment moment = figuresMoment(since.lastClosedAt);
    // A name made only of spaces trims to nothing and takes the text without a name.
    const QString name = since.lastEmployeeName.trimmed();
    return fillPlaceholders(catalogueText(name.isEmpty() ? "closingSinceNoName" : "closingSince"),
                            {{QStringLiteral("date"), moment.date},
                             {QStringLiteral("time"), moment.time},
                             {QStringLiteral("name"), name}});
}

void TillClosingForm::setCounted(const QString &counted) {
    if (counted == m_counted) {
        return;
    }
    m_counted = counted;
    // A problem is said as soon as the text has one; an empty field only at the press.
    const PriceInput read = readCountedInput(m_counted, ClosingBook::kMaxCounted);
    m_countProblem =
        read.problem && !m_counted.trimmed().isEmpty() ? catalogueText(read.problem) : QString();
    // The text and its problem share this signal, so both are set before it is sent.
    Q_EMIT countedChanged();
    setDone(QString()); // a new count: the last closing's line has been read
    recomputeDifference();
}

void TillClosingForm::setNote(const QString &note) {
    if (note != m_note) {
        m_note = note;
        Q_EMIT noteChanged();
    }
}

void TillClosingForm::setCountProblem(const QString &problem) {
    if (problem != m_countProblem) {
        m_countProblem = problem;
        Q_EMIT countedChanged();
    }
}

// Called with an empty line alone, this clears the tone too, through the default argument.
void TillClosingForm::setDone(const QString &line, const QString &tone) {
    if (line != m_doneLine || tone != m_doneTone) {
        m_doneLine = line;
        m_doneTone = tone;
        Q_EMIT doneChanged();
    }
}

// Runs whenever the count or the expected cash changes. The difference is counted minus expected:
// 38 000 counted against 45 000 expected gives -7 000. If either side is unknown, line and tone
// are both empty.
void TillClosingForm::recomputeDifference() {
    const PriceInput read = readCountedInput(m_counted, ClosingBook::kMaxCounted);
    QString line;
    QString tone;
    if (read.francs && m_expected) {
        const qint64 difference = *read.francs - m_expected->amount;
        line = TillDifference::line(difference);
        tone = TillDifference::tone(difference);
    }
    if (line != m_differenceLine || tone != m_differenceTone) {
        m_differenceLine = line;
        m_differenceTone = tone;
        Q_EMIT differenceChanged();
    }
}

QString TillClosingForm::employeeName() const {
    return m_employeeIndex >= 0 ? m_employees.at(m_employeeIndex).name : QString();
}

// The typed amount is left out on purpose: a press with an empty or unreadable count must still
// reach confirmNow, which then says what is wrong.
bool TillClosingForm::canConfirm() const {
    return m_placeId.has_value() && m_expected.has_value() && m_employeeIndex >= 0 && !m_saving;
}

// m_canConfirm only remembers the last announced value, while canConfirm works it out afresh. Call
// this after changing the place, the expected cash, the washer or m_saving, or the screen keeps
// the old state.
void TillClosingForm::updateCanConfirm() {
    const bool now = canConfirm();
    if (now != m_canConfirm) {
        m_canConfirm = now;
        Q_EMIT canConfirmChanged();
    }
}

// Takes the row unchecked: callers pass a valid row of m_employees, or -1 for nobody.
void TillClosingForm::setEmployeeRow(int row) {
    m_employeeIndex = row;
    Q_EMIT employeeChanged();
    updateCanConfirm();
}

// A row outside the list is ignored and the current choice stays, so -1 does not clear it.
void TillClosingForm::chooseEmployee(int row) {
    if (row >= 0 && row < m_employees.size()) {
        setEmployeeRow(row);
    }
}

void TillClosingForm::setExpected(const std::optional<ClosingBook::CashSince> &expected) {
    m_expected = expected;
    Q_EMIT expectedChanged();
    recomputeDifference();
    updateCanConfirm();
}

void TillClosingForm::applyPlace(const std::optional<qint64> &placeId,
                                 const QList<Employee> &employees) {
    // The same place read again keeps the person counting while they are still listed.
    const std::optional<qint64> picked =
        placeId == m_placeId && m_employeeIndex >= 0
            ? std::optional<qint64>(m_employees.at(m_employeeIndex).id)
            : std::nullopt;
    // The picked washer's id was taken above from the old list; once the place and list are
    // replaced, the old row could point at someone else.
    m_placeId = placeId;
    m_employees = employees;
    QList<QVariantMap> records;
    for (const Employee &employee : m_employees) {
        records.append({{QStringLiteral("employeeId"), employee.id},
                        {QStringLiteral("name"), employee.name},
                        {QStringLiteral("serverId"), employee.serverId}});
    }
    m_employeesModel->setRecords(records);
    Q_EMIT placeChanged();
    // The first washer is the default, -1 if there is none. With washer 7 picked, a new list of 2,
    // 4, 7 selects row 2, while a list of 4, 9 falls back to row 0.
    int row = m_employees.isEmpty() ? -1 : 0;
    for (int i = 0; picked && i < m_employees.size(); ++i) {
        if (m_employees.at(i).id == *picked) {
            row = i;
        }
    }
    setEmployeeRow(row);
}

void TillClosingForm::loadPlace(const QVariant &placeId) {
    const std::optional<qint64> place = placeIdFrom(placeId);
    run([this, place] { return loadPlaceNow(place); }, "till closing load");
}

QCoro::Task<void> TillClosingForm::loadPlaceNow(const std::optional<qint64> &placeId) {
    ScreenGuard screen(this);
    const auto ticket = m_loads.start();
    m_expectedReads.supersede(); // a read of the last place's cash lands on nothing
    // A coroutine keeps only a reference to this parameter, and the caller's value may be gone
    // after the first wait, so it is copied before any.
    const std::optional<qint64> place = placeId;
    if (m_placeId != place) {
        // Never show one place's cash under another's name while the new one is read.
        applyPlace(place, {});
        setExpected(std::nullopt);
        setDone(QString());
    }
    // The ticket is already taken, so choosing no place also stops an earlier load from filling
    // the form.
    if (!place) {
        co_return;
    }
    QList<Employee> employees;
    ClosingBook::CashSince since;
    bool failed = false;
    try {
        employees =
            co_await CatalogRepository(screen.context().localDb()).listEmployeesByPlace(*place);
        if (!screen) {
            co_return;
        }
        // This computer's till: its closing counts its own washes.
        const TillIdentity till = co_await tillIdentity(screen.context().localDb());
        if (!screen) {
            co_return;
        }
        // The till belongs to this computer, not to the place, so a load that is later overtaken
        // may still set it.
        m_till = till;
        since =
            co_await ClosingBook(screen.context().localDb()).cashSinceLastClosing(*place, till.id);
    } catch (const std::exception &error) {
        qCWarning(lcClosingForm) << "reading the till of place" << *place
                                 << "failed:" << error.what();
        // Only noted here: the error is shown after the check below, so an overtaken load cannot
        // report its failure over a newer one.
        failed = true;
    }
    if (!screen || !m_loads.isLatest(ticket)) {
        co_return; // the screen is gone, or a later load has taken over
    }
    if (failed) {
        // Without the expected cash nothing can be compared: no confirmation.
        setExpected(std::nullopt);
        setError(catalogueText("errorGeneric"));
        co_return;
    }
    setError(QString());
    // For a new place the washers go in before the cash, so confirming becomes possible only at
    // the last step.
    applyPlace(place, employees);
    setExpected(since);
}

QCoro::Task<void> TillClosingForm::reloadExpectedNow() {
    ScreenGuard screen(this);
    if (!m_placeId) {
        co_return;
    }
    const qint64 place = *m_placeId;
    // Borrows the current load's ticket without starting a load: this read never cancels a load,
    // but is dropped when one starts.
    const auto load = m_loads.current();
    const auto ticket = m_expectedReads.start();
    ClosingBook::CashSince since;
    try {
        const QString till = m_till.id;
        since = co_await ClosingBook(screen.context().localDb()).cashSinceLastClosing(place, till);
    } catch (const std::exception &error) {
        // The amount shown stays; the store computes the closing's own at the press.
        qCWarning(lcClosingForm) << "reading the expected cash again failed:" << error.what();
        co_return;
    }
    // The screen is tested first because the other conditions read members that vanish with the
    // form.
    if (!screen || !m_loads.isLatest(load) || !m_expectedReads.isLatest(ticket) ||
        m_placeId != place) {
        co_return; // gone, another place loaded, or a later read takes over
    }
    setExpected(since);
}

void TillClosingForm::confirm() {
    run(&TillClosingForm::confirmNow, "till closing");
}

QCoro::Task<void> TillClosingForm::confirmNow() {
    // A press while a closing is being stored is ignored: a double click never closes twice.
    if (!canConfirm()) {
        co_return;
    }
    const PriceInput read = readCountedInput(m_counted, ClosingBook::kMaxCounted);
    if (!read.francs) {
        // setCounted stays silent about an empty field, so this is where its problem gets shown.
        setCountProblem(catalogueText(read.problem));
        co_return;
    }
    ScreenGuard screen(this);
    // Held locally because the push below is requested even when the form has gone during the
    // wait.
    AppContext &context = screen.context();
    const Employee employee = m_employees.at(m_employeeIndex);
    ClosingBook::NewClosing closing;
    closing.placeId = *m_placeId;
    closing.clientLocalId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The Z in the pattern is a plain letter, true only because toUTC comes first: 20:02 at UTC+1
    // is written as 19:02.
    closing.closedAt = context.now().toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
    closing.countedAmount = *read.francs;
    closing.employeeName = employee.name.trimmed();
    closing.employeeServerId = employee.serverId;
    closing.note = m_note.trimmed();
    closing.tillId = m_till.id;
    closing.tillName = m_till.name;
    // Set before the first wait, with no suspension since the canConfirm test, so a second press
    // finds the form already saving.
    m_saving = true;
    updateCanConfirm();
    screen.holdBusy();
    std::optional<TillClosing> stored;
    QString failure;
    try {
        stored = co_await ClosingBook(context.localDb()).recordClosing(closing);
    } catch (const std::exception &error) {
        qCWarning(lcClosingForm) << "storing a till closing failed:" << error.what();
        failure = catalogueText("closingNotStored");
    }
    if (stored) {
        // Stored whether or not the screen is still there: the push takes it.
        context.activitySync().startFlushPending();
    }
    if (!screen) {
        co_return;
    }
    m_saving = false;
    if (!stored) {
        // Every value stays in the form for another press.
        setError(failure);
        updateCanConfirm();
        co_return;
    }
    setError(QString());
    m_lastStored = stored;
    // The form starts again from this closing: nothing counted yet, the note emptied, the
    // same person still counting.
    m_counted.clear();
    m_countProblem.clear();
    Q_EMIT countedChanged();
    setNote(QString());
    const SpreadsheetMoment moment = figuresMoment(stored->closedAt);
    // Uses the expected amount the store returned, which may be newer than the one on screen: if
    // 45 000 was shown but 47 000 stored, a count of 45 000 is reported as -2 000.
    const qint64 difference = stored->countedAmount - stored->expectedAmount;
    // Set after the count is emptied; the line stays until a new amount is typed, another place is
    // loaded or another closing is stored.
    setDone(fillPlaceholders(catalogueText("closingDone"),
                             {{QStringLiteral("time"), moment.time},
                              {QStringLiteral("difference"), TillDifference::line(difference)}}),
            TillDifference::tone(difference));
    recomputeDifference();
    updateCanConfirm();
    // Expected cash now starts from the closing just stored, so the figures on screen are out of
    // date.
    co_await reloadExpectedNow();
}

} // namespace norvy
