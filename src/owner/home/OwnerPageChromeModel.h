#pragma once

#include "LatestRequest.h"
#include "ScreenModel.h"
#include "rows.h"

#include <QCoroTask>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace norvy {

// What the place selector settles on after a load.
struct PlaceSelection {
    QString selection;              // "all", a local place id as decimal text, or empty
    bool store = false;             // whether the selection is written back to the setting
    std::optional<qint64> storedId; // what is written when it is: none for "all"
};

// The selection loaded from the places and the stored place id.
// With askWhenNone, a screen of one place opened while no place of several is chosen (all
// places were) picks none: the screen asks which instead of taking the first.
PlaceSelection settleSelection(const QList<Place> &places, std::optional<qint64> saved,
                               bool allowAllPlaces, bool askWhenNone = false);
// The company shown beside the selector for a selection.
QString companyLabelFor(const QList<Place> &places, const QString &selection, bool allowAllPlaces);
// The place a selection stands for: none for "all", empty or unreadable.
std::optional<qint64> placeOfSelection(const QString &selection);

// The frame of the owner's workspace screens: the places, the current one (kept in the
// setting selected_place_id and shared by every owner screen) and the company label.
class OwnerPageChromeModel : public ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool allowAllPlaces READ allowAllPlaces WRITE setAllowAllPlaces NOTIFY
                   allowAllPlacesChanged)
    // The selector's entries, "Tous les lieux" first when all places are offered.
    Q_PROPERTY(QStringList entries READ entries NOTIFY placesChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY selectionChanged)
    Q_PROPERTY(QString companyLabel READ companyLabel NOTIFY selectionChanged)
    // The navigation area: shown when a place exists or all places are offered.
    Q_PROPERTY(bool selectorShown READ selectorShown NOTIFY placesChanged)
    // The current place's local id, or null for all places / none.
    Q_PROPERTY(QVariant currentPlaceId READ currentPlaceId NOTIFY selectionChanged)
    // Set by a screen that must not guess the place (recording a wash): with several places
    // and all of them chosen before, no place is taken until the user says which.
    Q_PROPERTY(bool askWhenNone READ askWhenNone WRITE setAskWhenNone NOTIFY allowAllPlacesChanged)
    // True while such a screen waits for that choice.
    Q_PROPERTY(bool placeQuestion READ placeQuestion NOTIFY selectionChanged)
    // The current place's name; empty for all places or none.
    Q_PROPERTY(QString currentPlaceName READ currentPlaceName NOTIFY selectionChanged)
    // The place names, in the selector's order without "Tous les lieux".
    Q_PROPERTY(QStringList placeNames READ placeNames NOTIFY placesChanged)

public:
    static inline const QString kAll = QStringLiteral("all");

    explicit OwnerPageChromeModel(QObject *parent = nullptr); // the running program
    explicit OwnerPageChromeModel(AppContext &context, QObject *parent = nullptr);

    bool allowAllPlaces() const { return m_allowAll; }
    void setAllowAllPlaces(bool allow);
    QStringList entries() const;
    int currentIndex() const;
    QString companyLabel() const { return companyLabelFor(m_places, m_selection, m_allowAll); }
    bool selectorShown() const { return !m_places.isEmpty() || m_allowAll; }
    QVariant currentPlaceId() const;
    QString selection() const { return m_selection; }
    bool askWhenNone() const { return m_askWhenNone; }
    void setAskWhenNone(bool ask);
    bool placeQuestion() const;
    QStringList placeNames() const;
    QString currentPlaceName() const;
    // The user answers the question: the place of that row of placeNames.
    Q_INVOKABLE void pickPlace(int row) { pick(row + (m_allowAll ? 1 : 0)); }

    // When the frame is shown: the places are loaded, then a push starts without waiting.
    Q_INVOKABLE void show();
    // Read the places and the stored selection again, and tell the screen again.
    Q_INVOKABLE void reloadPlaces();
    // The user picks an entry of the selector.
    Q_INVOKABLE void pick(int index);

    QCoro::Task<void> loadPlaces();
    // Another computer's change to the places, followed into the local tables: the selector
    // shows it; the screen is told of the place again only when the selection moved (the
    // selected place is gone), so an open screen keeps what was typed in it.
    QCoro::Task<void> followPlacesNow();
    QCoro::Task<void> showNow();
    QCoro::Task<void> pickNow(int index);

Q_SIGNALS:
    void allowAllPlacesChanged();
    void placesChanged();
    void selectionChanged();
    // The place the screen works on: a local id, or null for all places (or none).
    void placeChange(const QVariant &placeId);

private:
    void emitPlaceChange();
    // announce: tell the screen of the place even when the selection stays the same.
    QCoro::Task<void> readPlaces(bool announce);

    bool m_allowAll = true;
    bool m_askWhenNone = false;
    QList<Place> m_places;
    QString m_selection;
    LatestRequest m_loads;
    bool m_loaded = false; // the places were read once: a follow has something to follow
};

} // namespace norvy
