/*
 * Wraps the free formatting functions as invokable methods of one QML singleton. The object is
 * built in C++ with a clock, and create() hands the engine that existing instance instead of
 * making a new one.
 */
#pragma once

#include <QDateTime>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

namespace norvy {

// The shared formatting operations for QML (Format.money(15000) → "15 000 F CFA").
class Formatter : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Format)
    QML_SINGLETON

public:
    using Clock = std::function<QDateTime()>;
    explicit Formatter(Clock clock, QObject *parent = nullptr);

    // The running program's formatter, on the program's clock.
    static Formatter *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE QString fillPlaceholders(const QString &text, const QVariantMap &values) const;
    Q_INVOKABLE QString number(double value) const;
    Q_INVOKABLE QString money(double amount) const;
    Q_INVOKABLE QString logTimestamp(const QString &instant) const;
    Q_INVOKABLE QString dayLong(const QString &dayKey) const;
    Q_INVOKABLE QString dayShort(const QString &dayKey) const;
    Q_INVOKABLE QString monthLong(const QString &monthKey) const;
    Q_INVOKABLE QString syncMoment(const QString &instant) const;
    Q_INVOKABLE QString shiftIsoDate(const QString &dayKey, int days) const;
    // An invokable has no change signal, so a QML binding on it is not evaluated again merely
    // because the day changes.
    Q_INVOKABLE QString todayDayKey() const;
    Q_INVOKABLE QString currentMonthKey() const;

private:
    // Must hold a callable: an empty std::function throws when called.
    Clock m_clock;
};

} // namespace norvy
