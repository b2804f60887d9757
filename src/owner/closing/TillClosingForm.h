#pragma once

#include "ClosingBook.h"
#include "LatestRequest.h"
#include "RecordListModel.h"
#include "ScreenModel.h"
#include "Settings.h"
#include "rows.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace norvy {

// The till closing form, shared by the owner's and the employee's closing screens: the cash
// the journal expects since the place's last closing, the amount counted with what it says
// against it as it is typed, who counted and a note, and the confirmation that stores one
// closing (never edited afterwards) and asks for a push. The expected cash is read again when
// washes or closings of other computers arrive; the latest read wins.
class TillClosingForm : public ScreenModel {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool hasPlace READ hasPlace NOTIFY placeChanged)
    // The current place's local id, or null when the form has none.
    Q_PROPERTY(QVariant placeId READ placeIdValue NOTIFY placeChanged)
    // Whether the expected cash of the place has been read (false while the first read runs).
    Q_PROPERTY(bool expectedKnown READ expectedKnown NOTIFY expectedChanged)
    Q_PROPERTY(qint64 expectedAmount READ expectedAmount NOTIFY expectedChanged)
    Q_PROPERTY(qint64 expectedWashes READ expectedWashes NOTIFY expectedChanged)
    // "45 000 F CFA", or "…" before the first read.
    Q_PROPERTY(QString expectedText READ expectedText NOTIFY expectedChanged)
    // "12 lavages payés en espèces".
    Q_PROPERTY(QString washesLine READ washesLine NOTIFY expectedChanged)
    // "Depuis la clôture du 16/12/2026 à 19:02 (Awa)", or the first closing's line.
    Q_PROPERTY(QString sinceLine READ sinceLine NOTIFY expectedChanged)

    Q_PROPERTY(QString counted READ counted WRITE setCounted NOTIFY countedChanged)
    Q_PROPERTY(QString note READ note WRITE setNote NOTIFY noteChanged)
    // Why the typed amount cannot be taken (as it is typed; an empty one at the press).
    Q_PROPERTY(QString countProblem READ countProblem NOTIFY countedChanged)
    // What the typed amount says against the expected cash; empty while it says nothing.
    Q_PROPERTY(QString differenceLine READ differenceLine NOTIFY differenceChanged)
    // "short", "over", "exact", or empty with the line.
    Q_PROPERTY(QString differenceTone READ differenceTone NOTIFY differenceChanged)

    Q_PROPERTY(norvy::RecordListModel *employees READ employees CONSTANT)
    Q_PROPERTY(int employeeIndex READ employeeIndex NOTIFY employeeChanged)
    Q_PROPERTY(QString employeeName READ employeeName NOTIFY employeeChanged)
    Q_PROPERTY(bool hasEmployees READ hasEmployees NOTIFY placeChanged)

    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY canConfirmChanged)
    // After a closing is stored: when, and what the count said; empty otherwise.
    Q_PROPERTY(QString doneLine READ doneLine NOTIFY doneChanged)
    // The tone of what that closing's count said ("short", "over", "exact"), empty with it.
    Q_PROPERTY(QString doneTone READ doneTone NOTIFY doneChanged)

public:
    explicit TillClosingForm(QObject *parent = nullptr); // the running program
    explicit TillClosingForm(AppContext &context, QObject *parent = nullptr);
    ~TillClosingForm() override;

    bool hasPlace() const { return m_placeId.has_value(); }
    std::optional<qint64> placeId() const { return m_placeId; }
    QVariant placeIdValue() const { return m_placeId ? QVariant(*m_placeId) : QVariant(); }
    bool expectedKnown() const { return m_expected.has_value(); }
    qint64 expectedAmount() const { return m_expected ? m_expected->amount : 0; }
    qint64 expectedWashes() const { return m_expected ? m_expected->washes : 0; }
    QString expectedText() const;
    QString washesLine() const;
    QString sinceLine() const;
    // The lines of a read of the expected cash.
    static QString washesLineFor(qint64 washes);
    static QString sinceLineFor(const ClosingBook::CashSince &since);

    QString counted() const { return m_counted; }
    void setCounted(const QString &counted);
    QString note() const { return m_note; }
    void setNote(const QString &note);
    QString countProblem() const { return m_countProblem; }
    QString differenceLine() const { return m_differenceLine; }
    QString differenceTone() const { return m_differenceTone; }

    RecordListModel *employees() const { return m_employeesModel; }
    int employeeIndex() const { return m_employeeIndex; }
    QString employeeName() const;
    bool hasEmployees() const { return !m_employees.isEmpty(); }

    bool canConfirm() const;
    QString doneLine() const { return m_doneLine; }
    QString doneTone() const { return m_doneTone; }
    // The closing this form stored last, as the store returned it.
    const std::optional<TillClosing> &lastStored() const { return m_lastStored; }

    // The place given by the page frame: a local id, or null / 0 / a negative number for none.
    Q_INVOKABLE void loadPlace(const QVariant &placeId);
    Q_INVOKABLE void chooseEmployee(int row);
    Q_INVOKABLE void confirm();

    // The same as coroutines, for the invokables and for tests.
    QCoro::Task<void> loadPlaceNow(const std::optional<qint64> &placeId);
    // The expected cash of the place shown, read again; the latest read wins.
    QCoro::Task<void> reloadExpectedNow();
    QCoro::Task<void> confirmNow();

Q_SIGNALS:
    void placeChanged();
    void expectedChanged();
    void countedChanged();
    void noteChanged();
    void differenceChanged();
    void employeeChanged();
    void canConfirmChanged();
    void doneChanged();

private:
    void applyPlace(const std::optional<qint64> &placeId, const QList<Employee> &employees);
    void setExpected(const std::optional<ClosingBook::CashSince> &expected);
    void setEmployeeRow(int row);
    void setCountProblem(const QString &problem);
    void setDone(const QString &line, const QString &tone = QString());
    void recomputeDifference();
    void updateCanConfirm();

    std::optional<qint64> m_placeId;
    std::optional<ClosingBook::CashSince> m_expected;
    QList<Employee> m_employees;
    int m_employeeIndex = -1;
    QString m_counted;
    QString m_note;
    QString m_countProblem;
    QString m_differenceLine;
    QString m_differenceTone;
    QString m_doneLine;
    QString m_doneTone;
    std::optional<TillClosing> m_lastStored;
    bool m_canConfirm = false;
    bool m_saving = false;
    LatestRequest m_loads;
    TillIdentity m_till; // this computer's till, read with the place
    LatestRequest m_expectedReads;
    RecordListModel *m_employeesModel;
};

} // namespace norvy
