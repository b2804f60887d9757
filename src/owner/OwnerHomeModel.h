#pragma once

#include "HomeFigures.h"
#include "RecordListModel.h"
#include "ScreenModel.h"

#include <QCoroTask>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace norvy {

// A home dashboard's figures for today, the last seven days or this month, for one place or
// all of them. The owner home shows every card; the employee home picks its own.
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
    const HomeFigures &figures() const { return m_figures; }

    // The frame's placeChange: a local place id, or null for all places.
    Q_INVOKABLE void setPlace(const QVariant &placeId);
    QCoro::Task<void> loadFigures();

Q_SIGNALS:
    void periodChanged();
    void cardKeysChanged();
    void figuresChanged();

private:
    void showFigures();

    std::optional<qint64> m_place;
    QString m_period = QStringLiteral("today");
    QStringList m_cardKeys = ownerFigureKeys();
    HomeFigures m_figures;
    RecordListModel *m_cards;
    RecordListModel *m_tiles;
    int m_generation = 0;
};

} // namespace norvy
