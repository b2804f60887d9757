#pragma once

#include "LatestRequest.h"
#include "RecordListModel.h"
#include "ScreenModel.h"
#include "rows.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace norvy {

// The company a new place belongs to: the session's company id, trimmed, else the first
// non-blank company id of the local places (in ascending local id), trimmed; none otherwise.
std::optional<QString> resolveCompanyId(const QString &sessionCompanyId,
                                        const QList<Place> &places);

// The owner's places: rename one, show and copy its access code for employees, add a place to
// the company. Every change goes to the cloud first, then to the local places table.
class OwnerPlacesModel : public ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    // One row per local place: id, name (stored), editName, code (trimmed, "—" when blank),
    // linked (has a server id), copyable (has a code).
    Q_PROPERTY(norvy::RecordListModel *places READ places CONSTANT)
    Q_PROPERTY(QString newName READ newName WRITE setNewName NOTIFY newNameChanged)
    Q_PROPERTY(QString success READ success NOTIFY successChanged)

public:
    explicit OwnerPlacesModel(QObject *parent = nullptr); // the running program
    explicit OwnerPlacesModel(AppContext &context, QObject *parent = nullptr);

    RecordListModel *places() const { return m_list; }
    QString newName() const { return m_newName; }
    void setNewName(const QString &name);
    QString success() const { return m_success; }
    QString editName(qint64 placeId) const { return m_editNames.value(placeId); }

    // When the screen is shown.
    Q_INVOKABLE void load();
    Q_INVOKABLE void setEditName(qint64 placeId, const QString &name);
    Q_INVOKABLE void rename(qint64 placeId);
    Q_INVOKABLE void add();
    Q_INVOKABLE void copyCode(qint64 placeId);

    // Reads the places and rebuilds the editable names; raises a failed read.
    QCoro::Task<void> loadNow();
    QCoro::Task<void> showNow();
    QCoro::Task<void> renameNow(qint64 placeId);
    QCoro::Task<void> addNow();

Q_SIGNALS:
    void newNameChanged();
    void successChanged();
    // A place was renamed or added: the page frame reads its places again.
    void placesSaved();

private:
    void setSuccess(const QString &text);
    void clearMessages();
    void showPlaces(const QList<Place> &places);
    const Place *placeById(qint64 placeId) const;

    RecordListModel *m_list;
    QList<Place> m_places;
    QHash<qint64, QString> m_editNames;
    QString m_newName;
    QString m_success;
    LatestRequest m_loads;
};

} // namespace norvy
