#pragma once

#include "LatestRequest.h"
#include "Payloads.h"
#include "RecordListModel.h"
#include "ScreenModel.h"
#include "rows.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <utility>
#include <vector>

namespace norvy {

// The company a new place belongs to: the session's company id, trimmed, else the first
// non-blank company id of the local places (in ascending local id), trimmed; none otherwise.
std::optional<QString> resolveCompanyId(const QString &sessionCompanyId,
                                        const QList<Place> &places);

// The owner's places: rename one, show, copy and renew its access code for employees, list the
// computers linked to it and withdraw one, add a place to the company. Every change goes to
// the cloud first, then to the local places table.
class OwnerPlacesModel : public ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    // One row per local place: id, name (stored), editName, code (trimmed, "—" when blank),
    // linked (has a server id), copyable (has a code), computersNote (said in place of the
    // computers: none linked, or the cloud does not list them; empty while it lists some).
    Q_PROPERTY(norvy::RecordListModel *places READ places CONSTANT)
    // The confirmations: renewing a place's code, withdrawing one computer.
    Q_PROPERTY(bool renewOpen READ renewOpen NOTIFY renewChanged)
    Q_PROPERTY(QString renewTitle READ renewTitle NOTIFY renewChanged)
    Q_PROPERTY(bool withdrawOpen READ withdrawOpen NOTIFY withdrawChanged)
    Q_PROPERTY(QString withdrawTitle READ withdrawTitle NOTIFY withdrawChanged)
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
    bool renewOpen() const { return m_renewing.has_value(); }
    QString renewTitle() const;
    bool withdrawOpen() const { return m_withdrawing.has_value(); }
    QString withdrawTitle() const;

    // The computers linked to a place, as the cloud last listed them: id, tillName (or the
    // name of a computer without one), lastSeen ("Vu il y a 3 min"), withdrawName (the
    // action's accessible name). Empty until listed.
    Q_INVOKABLE norvy::RecordListModel *computersOf(qint64 placeId);

    // When the screen is shown.
    Q_INVOKABLE void load();
    Q_INVOKABLE void setEditName(qint64 placeId, const QString &name);
    Q_INVOKABLE void rename(qint64 placeId);
    Q_INVOKABLE void add();
    Q_INVOKABLE void copyCode(qint64 placeId);
    Q_INVOKABLE void askRenew(qint64 placeId);
    Q_INVOKABLE void cancelRenew();
    Q_INVOKABLE void confirmRenew();
    Q_INVOKABLE void askWithdraw(qint64 placeId, const QString &computerId);
    Q_INVOKABLE void cancelWithdraw();
    Q_INVOKABLE void confirmWithdraw();

    // Reads the places and rebuilds the editable names; raises a failed read.
    QCoro::Task<void> loadNow();
    QCoro::Task<void> showNow();
    QCoro::Task<void> renameNow(qint64 placeId);
    QCoro::Task<void> addNow();
    QCoro::Task<void> renewNow();
    QCoro::Task<void> withdrawNow();

Q_SIGNALS:
    void newNameChanged();
    void successChanged();
    // A place was renamed or added: the page frame reads its places again.
    void placesSaved();
    void renewChanged();
    void withdrawChanged();

private:
    void setSuccess(const QString &text);
    void clearMessages();
    void showPlaces(const QList<Place> &places);
    const Place *placeById(qint64 placeId) const;
    // Asks the cloud for each linked place's computers (an owner's token only).
    QCoro::Task<void> loadComputers(const QList<Place> &places, LatestRequest::Ticket ticket);
    void showComputers(qint64 placeId, const std::vector<LinkedComputer> &computers,
                       const QString &note);
    void closeRenew();
    void closeWithdraw();

    RecordListModel *m_list;
    QList<Place> m_places;
    QHash<qint64, QString> m_editNames;
    QString m_newName;
    QString m_success;
    LatestRequest m_loads;
    QHash<qint64, RecordListModel *> m_computers;
    QHash<qint64, QString> m_computersNotes;
    QHash<qint64, std::vector<LinkedComputer>> m_listed;
    std::optional<qint64> m_renewing;                        // the place in the dialog
    std::optional<std::pair<qint64, QString>> m_withdrawing; // its place and computer
};

} // namespace norvy
