#pragma once

#include "CatalogueCopy.h"
#include "LatestRequest.h"
#include "RecordListModel.h"
#include "ScreenModel.h"
#include "rows.h"

#include <QCoroTask>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace norvy {

// Copies one place's catalogue into another: the linked places to choose from, what the copy
// would add (read from the cloud, which holds the catalogue of record), then each addition
// made on the cloud and mirrored locally, vehicle types first so that the services' per-type
// prices can name them. A failure stops the copy and says what was added and what was not;
// running it again adds only what is still missing.
class CatalogueCopyModel : public ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    // serverId, label: the places that reached the cloud.
    Q_PROPERTY(norvy::RecordListModel *places READ places CONSTANT)
    Q_PROPERTY(int sourceIndex READ sourceIndex WRITE setSourceIndex NOTIFY choiceChanged)
    Q_PROPERTY(int targetIndex READ targetIndex WRITE setTargetIndex NOTIFY choiceChanged)
    // What the copy adds, in one sentence, then the names by kind, one line each.
    Q_PROPERTY(QString summary READ summary NOTIFY planChanged)
    Q_PROPERTY(QString details READ details NOTIFY planChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY planChanged)
    Q_PROPERTY(QString success READ success NOTIFY successChanged)

public:
    explicit CatalogueCopyModel(QObject *parent = nullptr); // the running program
    explicit CatalogueCopyModel(AppContext &context, QObject *parent = nullptr);

    RecordListModel *places() const { return m_placesModel; }
    int sourceIndex() const { return m_source; }
    void setSourceIndex(int index);
    int targetIndex() const { return m_target; }
    void setTargetIndex(int index);
    QString summary() const { return m_summary; }
    QString details() const { return m_details; }
    bool canSend() const { return m_shown.has_value() && !m_shown->isEmpty(); }
    QString success() const { return m_success; }
    const std::optional<CatalogueCopy> &shownPlan() const { return m_shown; }

    // When the dialog opens: the places, then what the first two would give.
    Q_INVOKABLE void load();
    Q_INVOKABLE void send();

    QCoro::Task<void> loadNow();
    // What the chosen pair would give; of two previews the latest wins.
    QCoro::Task<void> previewNow();
    QCoro::Task<void> sendNow();

Q_SIGNALS:
    void choiceChanged();
    void planChanged();
    void successChanged();

private:
    // reportFailure: a failed read shows on the error line (not over a copy's report).
    QCoro::Task<void> preview(bool reportFailure);
    void choose(int source, int target);
    void showPlan(const std::optional<CatalogueCopy> &plan, const QString &summary,
                  const QString &details);
    void setSuccess(const QString &text);
    QString placeName(int index) const;

    QList<Place> m_places;
    int m_source = -1;
    int m_target = -1;
    std::optional<CatalogueCopy> m_shown;
    QString m_summary;
    QString m_details;
    QString m_success;
    LatestRequest m_previews;
    RecordListModel *m_placesModel;
};

} // namespace norvy
