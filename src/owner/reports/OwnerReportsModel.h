#pragma once

#include "ExportJob.h"
#include "LatestRequest.h"
#include "RecordListModel.h"
#include "ReportCards.h"
#include "ReportPlaceName.h"
#include "ScreenModel.h"
#include "Statistics.h"

#include <QCoroTask>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace norvy {

// What one recomputation reads: the place and the three keys (trimmed or defaulted).
struct ReportRequest {
    std::optional<qint64> place;
    ReportFields keys;
};

// The three reports of one recomputation; a report whose read failed is absent.
struct ReportSet {
    std::optional<DailyReport> day;
    std::optional<WeeklyReport> week;
    std::optional<MonthlyReport> month;
};

// Reads the day, week and month reports, one after the other, from the local journal.
QCoro::Task<ReportSet> readReports(AppContext &context, const ReportRequest &request);

// The reports screen: a day, a week (seven days) and a month report for one place or all
// places. Every change of tab, field or place recomputes the three; the figures shown are
// those of the latest change, whatever order the reads end in.
class OwnerReportsModel : public ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    // "day", "week" or "month".
    Q_PROPERTY(QString tab READ tab WRITE setTab NOTIFY tabChanged)
    // The tabs' entries: value and label.
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
    Q_PROPERTY(QString reportDay READ reportDay WRITE setReportDay NOTIFY fieldsChanged)
    Q_PROPERTY(QString weekEnd READ weekEnd WRITE setWeekEnd NOTIFY fieldsChanged)
    Q_PROPERTY(QString reportMonth READ reportMonth WRITE setReportMonth NOTIFY fieldsChanged)
    // The chosen tab's card: its period line and its figures.
    Q_PROPERTY(QString periodLine READ periodLine NOTIFY cardChanged)
    // The place the reports speak of, by its whole name, or "Tous les lieux".
    Q_PROPERTY(QString placeName READ placeName NOTIFY placeNameChanged)
    Q_PROPERTY(norvy::RecordListModel *figures READ figures CONSTANT)
    // The trend chart of the week and month cards: revenue per day; no bar on the day tab.
    Q_PROPERTY(norvy::RecordListModel *bars READ bars CONSTANT)
    // True when the chosen card's period earned nothing (the chart says so instead of bars).
    Q_PROPERTY(bool chartEmpty READ chartEmpty NOTIFY cardChanged)
    // The exports of the chosen tab's card.
    Q_PROPERTY(norvy::ExportJob *exportJob READ exportJob CONSTANT)
    // The names the save dialog proposes.
    Q_PROPERTY(QString csvFileName READ csvFileName NOTIFY cardChanged)
    Q_PROPERTY(QString pdfFileName READ pdfFileName NOTIFY cardChanged)

public:
    using Reader = std::function<QCoro::Task<ReportSet>(AppContext &, const ReportRequest &)>;

    explicit OwnerReportsModel(QObject *parent = nullptr); // the running program
    explicit OwnerReportsModel(AppContext &context, QObject *parent = nullptr);

    QString tab() const { return m_tab; }
    void setTab(const QString &tab);
    static QVariantList tabs();
    QString reportDay() const { return m_fields.day; }
    void setReportDay(const QString &day);
    QString weekEnd() const { return m_fields.end; }
    void setWeekEnd(const QString &end);
    QString reportMonth() const { return m_fields.month; }
    void setReportMonth(const QString &month);
    QString periodLine() const { return periodLineOf(m_tab); }
    QString placeName() const { return m_placeName.text(); }
    RecordListModel *figures() const { return m_figures; }

    // The card of any tab, shown or not.
    QString periodLineOf(const QString &tab) const;
    QList<QVariantMap> cardOf(const QString &tab) const;

    // The frame's placeChange: a local place id, or null for all places.
    Q_INVOKABLE void setPlace(const QVariant &placeId);
    // The report another screen opened this one on (the route's query): `tab` (day, week or
    // month) and its key (`day`, `end` or `month`). Anything else, or a key not of its form,
    // leaves the screen as it opens.
    Q_INVOKABLE void openAt(const QVariantMap &query);
    QCoro::Task<void> recompute();
    // The name of the place last given; the latest place wins.
    QCoro::Task<void> readPlaceName();
    RecordListModel *bars() const { return m_bars; }
    bool chartEmpty() const;
    // The bars of any tab, shown or not (none for the day).
    QList<QVariantMap> barsOf(const QString &tab) const;
    ExportJob *exportJob() const { return m_export; }
    QString csvFileName() const { return suggestedFileName(QStringLiteral("csv")); }
    QString pdfFileName() const { return suggestedFileName(QStringLiteral("pdf")); }
    // The chosen card as a file: the period line, then each figure (money as plain digits in
    // the CSV, as shown in the PDF). `target` is a path or a file URL.
    Q_INVOKABLE void exportCsv(const QString &target);
    Q_INVOKABLE void exportPdf(const QString &target);
    // norvy-rapport-<tab>-<period>.<extension>, for the save dialog.
    Q_INVOKABLE QString suggestedFileName(const QString &extension) const;
    QCoro::Task<void> printPdf(const QString &path);

    // Where the reports are read from (tests put a delay in front of readReports).
    void setReader(Reader reader) { m_reader = std::move(reader); }

Q_SIGNALS:
    void tabChanged();
    void fieldsChanged();
    void cardChanged();
    void placeNameChanged();

private:
    void changed();
    void showCard();

    QString m_tab = QStringLiteral("day");
    ReportFields m_fields;
    std::optional<qint64> m_place;
    ReportPlaceName m_placeName;
    DailyReport m_day;
    WeeklyReport m_week;
    MonthlyReport m_month;
    RecordListModel *m_figures;
    Reader m_reader = readReports;
    ExportJob *m_export;
    RecordListModel *m_bars;
    LatestRequest m_loads;
};

} // namespace norvy
