#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace norvy {

// A count rounded to the nearest whole number and held within 1–20 (1 when not a number).
int clampPlaceCount(double count);

struct DraftItem {
    QString name;
    std::optional<double> price; // empty while its input is empty
    bool operator==(const DraftItem &) const = default;
};

struct DraftPlace {
    QString name;
    QList<DraftItem> services{DraftItem{QString(), 0.0}};
    QList<DraftItem> extras;
    QStringList employees{QString()};
    bool operator==(const DraftPlace &) const = default;
};

// A key/value store that lasts for one run of the program and no longer (a member of the
// run's context).
class RunStore {
public:
    std::optional<QString> get(const QString &key) const;
    void set(const QString &key, const QString &value);
    void remove(const QString &key);

private:
    QHash<QString, QString> m_values;
};

// What the setup wizard has typed for the places, kept for the run (never in the database).
// Every change is written back at once, as JSON, under kStorageKey of the run store.
class OnboardingDraft : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList places READ placesForQml NOTIFY placesChanged)
    Q_PROPERTY(int placeCount READ placeCount NOTIFY placesChanged)

public:
    static inline const QString kStorageKey = QStringLiteral("norvy_onboarding_draft_v1");

    explicit OnboardingDraft(RunStore &store, QObject *parent = nullptr); // reads it back

    // The running program's draft.
    static OnboardingDraft *create(QQmlEngine *, QJSEngine *);

    const QList<DraftPlace> &places() const { return m_places; }
    int placeCount() const { return int(m_places.size()); }
    QVariantList placesForQml() const;

    // n rounded and held within 1–20; existing entries kept, missing ones fresh, extra dropped.
    Q_INVOKABLE void ensureSlots(double n);
    Q_INVOKABLE void reset();

    // Edits of one entry; an index out of range changes nothing.
    Q_INVOKABLE void setPlaceName(int place, const QString &name);
    Q_INVOKABLE void setServiceName(int place, int service, const QString &name);
    Q_INVOKABLE void setServicePrice(int place, int service, const QVariant &price);
    Q_INVOKABLE void addService(int place);
    Q_INVOKABLE void removeService(int place, int service);
    Q_INVOKABLE void setExtraName(int place, int extra, const QString &name);
    Q_INVOKABLE void setExtraPrice(int place, int extra, const QVariant &price);
    Q_INVOKABLE void addExtra(int place);
    Q_INVOKABLE void removeExtra(int place, int extra);
    Q_INVOKABLE void setEmployee(int place, int employee, const QString &name);
    Q_INVOKABLE void addEmployee(int place);
    Q_INVOKABLE void removeEmployee(int place, int employee);

    // The stored text → places, with the normalisation of a read.
    static QList<DraftPlace> parse(const QString &text);
    static QString serialize(const QList<DraftPlace> &places);

Q_SIGNALS:
    void placesChanged();

private:
    void changed();
    DraftPlace *place(int index);

    RunStore &m_store;
    QList<DraftPlace> m_places;
};

} // namespace norvy
