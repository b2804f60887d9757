#pragma once

#include "HomeFigures.h"
#include "LatestRequest.h"
#include "RecordListModel.h"
#include "ScreenModel.h"

#include <QCoroTask>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace norvy {

// A home dashboard's figures for today, the last seven days or this month, for one place or
// all of them. The owner home shows every card; the employee home (workspace "employee")
// shows seven, its own menu, and asks for a push once the figures of its place are read.
class OwnerHomeModel : public ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString period READ period WRITE setPeriod NOTIFY periodChanged)
    // The pill switch's entries: value and label.
    Q_PROPERTY(QVariantList periods READ periods CONSTANT)
    Q_PROPERTY(norvy::RecordListModel *cards READ cards CONSTANT)
    Q_PROPERTY(norvy::RecordListModel *tiles READ tiles CONSTANT)
    // The card keys shown, in order (the owner's ten by default).
    Q_PROPERTY(QStringList cardKeys READ cardKeys WRITE setCardKeys NOTIFY cardKeysChanged)
    // "owner" (the default) or "employee": picks the cards, the tiles and the push.
    Q_PROPERTY(QString workspace READ workspace WRITE setWorkspace NOTIFY workspaceChanged)
    // When the last background refresh ended ("À jour à 14:32"); empty before the first.
    Q_PROPERTY(QString freshLine READ freshLine NOTIFY freshLineChanged)

public:
    explicit OwnerHomeModel(QObject *parent = nullptr); // the running program
    explicit OwnerHomeModel(AppContext &context, QObject *parent = nullptr);

    QString period() const { return m_period; }
    void setPeriod(const QString &period);
    static QVariantList periods();
    RecordListModel *cards() const { return m_cards; }
    RecordListModel *tiles() const { return m_tiles; }
    QStringList cardKeys() const { return m_cardKeys; }
    void setCardKeys(const QStringList &keys);
    QString workspace() const { return m_workspace; }
    void setWorkspace(const QString &workspace);
    const HomeFigures &figures() const { return m_figures; }
    QString freshLine() const;

    // The frame's placeChange: a local place id, or null for all places.
    Q_INVOKABLE void setPlace(const QVariant &placeId);
    QCoro::Task<void> loadFigures();
    // The figures of the place just given; the employee home then starts a push.
    QCoro::Task<void> showPlace();

Q_SIGNALS:
    void periodChanged();
    void cardKeysChanged();
    void workspaceChanged();
    void figuresChanged();
    void freshLineChanged();

private:
    void showFigures();

    std::optional<qint64> m_place;
    QString m_period = QStringLiteral("today");
    QString m_workspace = QStringLiteral("owner");
    QStringList m_cardKeys = ownerFigureKeys();
    HomeFigures m_figures;
    RecordListModel *m_cards;
    RecordListModel *m_tiles;
    LatestRequest m_loads;
};

} // namespace norvy
