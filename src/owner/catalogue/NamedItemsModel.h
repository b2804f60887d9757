#pragma once

#include "LatestRequest.h"
#include "RecordListModel.h"
#include "ScreenModel.h"
#include "rows.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace norvy {

// A name-only list of the place chosen in the header: its employees or its vehicle types,
// as `kind` says ("employees" or "vehicleTypes"). The cloud is changed first, then the local
// table, then the list is read again; one change at a time.
class NamedItemsModel : public ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QString title READ title NOTIFY kindChanged)
    Q_PROPERTY(QString heading READ heading NOTIFY kindChanged)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY kindChanged)
    Q_PROPERTY(QString confirmText READ confirmText NOTIFY kindChanged)
    Q_PROPERTY(bool hasPlace READ hasPlace NOTIFY placeChanged)
    Q_PROPERTY(QString success READ success NOTIFY successChanged)
    // itemId, name (the row's editable text).
    Q_PROPERTY(norvy::RecordListModel *items READ items CONSTANT)
    Q_PROPERTY(QString newName READ newName WRITE setNewName NOTIFY newNameChanged)
    Q_PROPERTY(bool removalOpen READ removalOpen NOTIFY removalChanged)

public:
    static inline const QString Employees = QStringLiteral("employees");
    static inline const QString VehicleTypes = QStringLiteral("vehicleTypes");

    explicit NamedItemsModel(QObject *parent = nullptr); // the running program
    explicit NamedItemsModel(AppContext &context, QObject *parent = nullptr);

    QString kind() const { return m_kind; }
    void setKind(const QString &kind);
    QString title() const;
    QString heading() const;
    QString placeholder() const;
    QString confirmText() const;
    bool hasPlace() const { return m_place.has_value(); }
    QString success() const { return m_success; }
    RecordListModel *items() const { return m_itemsModel; }
    QString newName() const { return m_newName; }
    void setNewName(const QString &name);
    bool removalOpen() const { return m_removal.has_value(); }

    // The frame's placeChange: a local place id, or null.
    Q_INVOKABLE void setPlace(const QVariant &placeId);
    Q_INVOKABLE void setName(int row, const QString &name);
    Q_INVOKABLE void rename(int row);
    Q_INVOKABLE void create();
    Q_INVOKABLE void askRemove(int row);
    Q_INVOKABLE void cancelRemoval();
    Q_INVOKABLE void confirmRemoval();

    // The same as coroutines, for the invokables and for tests.
    QCoro::Task<void> loadPlaceNow(const std::optional<qint64> &placeId);
    QCoro::Task<void> renameNow(int row);
    QCoro::Task<void> createNow();
    QCoro::Task<void> removeNow();
    // Another computer's change, followed into the local tables: the list shows it, and a
    // name typed and not saved stays as typed.
    QCoro::Task<void> followCatalogueNow();

Q_SIGNALS:
    void kindChanged();
    void placeChanged();
    void successChanged();
    void newNameChanged();
    void removalChanged();

private:
    struct Row {
        qint64 id = 0;
        QString serverId;
        QString name;   // as shown, typed or not
        QString stored; // as read from the table
    };

    bool employees() const { return m_kind == Employees; }
    // The list of the place as stored; throws when the read fails.
    static QCoro::Task<QList<Row>> fetch(AppContext &context, const bool &employees,
                                         const qint64 &place);
    QCoro::Task<void> readList();
    void showList(const std::optional<qint64> &placeId, const QList<Row> &rows);
    void showRows();
    void setSuccess(const QString &text);
    void closeRemoval();

    QString m_kind = Employees;
    std::optional<qint64> m_place;
    QList<Row> m_rows;
    QString m_newName;
    QString m_success;
    std::optional<QString> m_removal; // the server id of the row waiting in the dialog
    LatestRequest m_loads;
    LatestRequest m_follows;
    RecordListModel *m_itemsModel;
};

} // namespace norvy
