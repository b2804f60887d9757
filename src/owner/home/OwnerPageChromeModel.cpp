/*
 * Keeps the place selector of the workspace screens: it loads the places and the saved choice,
 * settles on a selection and tells the screen through placeChange. The selection is a text ("all",
 * an id or empty), and placeOfSelection turns it back into an id for the getters. readPlaces does
 * the loading for the first show, for reloads and for changes followed in the background, while
 * pickNow handles the user's choice. Both share m_loads, so a pick or a newer load makes an older
 * one drop its result.
 */
#include "OwnerPageChromeModel.h"

#include "ActivitySync.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "Settings.h"
#include "TextCatalogue.h"
#include "WashRefresh.h"

#include <QSet>

namespace norvy {

namespace {
bool hasPlace(const QList<Place> &places, qint64 id) {
    return std::any_of(places.begin(), places.end(), [id](const Place &p) { return p.id == id; });
}
} // namespace

// Decides without touching the database; readPlaces does the write when `store` is set. With
// places 3 and 7 and 7 saved, the selection is "7" in either mode. With 9 saved, which is no
// longer there, it is "all", or "3" when all places are not offered and the screen does not ask.
PlaceSelection settleSelection(const QList<Place> &places, std::optional<qint64> saved,
                               bool allowAllPlaces, bool askWhenNone) {
    const bool savedExists = saved && hasPlace(places, *saved);
    if (allowAllPlaces) {
        // Written back on every load: "all" as none, a place as its id.
        if (savedExists) {
            return {QString::number(*saved), true, saved};
        }
        // A saved id whose place is gone ends here too, and writing none clears it from the
        // setting.
        return {OwnerPageChromeModel::kAll, true, std::nullopt};
    }
    if (savedExists) {
        return {QString::number(*saved), false, std::nullopt};
    }
    // Nothing is stored, so the setting stays as it was until the user picks. A single place
    // leaves nothing to ask and is taken below.
    if (askWhenNone && places.size() > 1) {
        return {QString(), false, std::nullopt};
    }
    // The first place is stored, so the next screen finds it as the saved one.
    if (!places.isEmpty()) {
        const qint64 first = places.first().id;
        return {QString::number(first), true, first};
    }
    return {QString(), false, std::nullopt};
}

QString companyLabelFor(const QList<Place> &places, const QString &selection, bool allowAllPlaces) {
    if (places.isEmpty()) {
        return {};
    }
    if (allowAllPlaces && selection == OwnerPageChromeModel::kAll) {
        QSet<QString> names;
        for (const Place &place : places) {
            const QString name = place.companyName.trimmed();
            if (!name.isEmpty()) {
                names.insert(name);
            }
        }
        // "All" has a company label only when the places agree on one: names are compared trimmed,
        // blank ones don't count, and two different names give an empty label.
        return names.size() == 1 ? *names.begin() : QString();
    }
    const std::optional<qint64> id = placeOfSelection(selection);
    if (!id) {
        return {};
    }
    for (const Place &place : places) {
        if (place.id == *id) {
            return place.companyName.trimmed();
        }
    }
    return {};
}

std::optional<qint64> placeOfSelection(const QString &selection) {
    if (selection.isEmpty() || selection == OwnerPageChromeModel::kAll) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 id = selection.toLongLong(&ok);
    // Text that is not a whole decimal number counts as no place, not as id 0.
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

OwnerPageChromeModel::OwnerPageChromeModel(QObject *parent)
    : OwnerPageChromeModel(*AppContext::program(), parent) {}

OwnerPageChromeModel::OwnerPageChromeModel(AppContext &context, QObject *parent)
    : ScreenModel(context, parent) {
    connect(&context.washRefresh(), &WashRefresh::catalogueChanged, this, [this] {
        // Before the first load there is nothing to follow: show() will read the places itself.
        if (m_loaded) {
            run(&OwnerPageChromeModel::followPlacesNow, "owner places follow");
        }
    });
}

void OwnerPageChromeModel::setAllowAllPlaces(bool allow) {
    if (allow != m_allowAll) {
        m_allowAll = allow;
        Q_EMIT allowAllPlacesChanged();
        // The entries and selectorShown depend on the flag and notify through placesChanged; the
        // index and company label go with selectionChanged. The selection itself is settled anew
        // only by the next load.
        Q_EMIT placesChanged();
        Q_EMIT selectionChanged();
    }
}

void OwnerPageChromeModel::setAskWhenNone(bool ask) {
    if (ask != m_askWhenNone) {
        m_askWhenNone = ask;
        Q_EMIT allowAllPlacesChanged();
        // placeQuestion depends on this flag and notifies through selectionChanged.
        Q_EMIT selectionChanged();
    }
}

bool OwnerPageChromeModel::placeQuestion() const {
    return m_askWhenNone && !m_allowAll && m_selection.isEmpty() && m_places.size() > 1;
}

QString OwnerPageChromeModel::currentPlaceName() const {
    const std::optional<qint64> id = placeOfSelection(m_selection);
    for (const Place &place : m_places) {
        if (id && place.id == *id) {
            return place.name;
        }
    }
    return {};
}

QStringList OwnerPageChromeModel::placeNames() const {
    QStringList names;
    for (const Place &place : m_places) {
        names << place.name;
    }
    return names;
}

QStringList OwnerPageChromeModel::entries() const {
    QStringList list;
    if (m_allowAll) {
        list << catalogueText("allPlaces");
    }
    for (const Place &place : m_places) {
        list << place.name;
    }
    return list;
}

// The row in entries(), where "all" shifts the places down by one: with places 3 and 7, selection
// "7" is row 2 when all places are offered and row 1 when not. -1 means no row matches.
int OwnerPageChromeModel::currentIndex() const {
    const int offset = m_allowAll ? 1 : 0;
    if (m_allowAll && m_selection == kAll) {
        return 0;
    }
    const std::optional<qint64> id = placeOfSelection(m_selection);
    for (qsizetype i = 0; id && i < m_places.size(); ++i) {
        if (m_places.at(i).id == *id) {
            return int(i) + offset;
        }
    }
    return -1;
}

QVariant OwnerPageChromeModel::currentPlaceId() const {
    const std::optional<qint64> id = placeOfSelection(m_selection);
    // An invalid QVariant stands for no single place, whether that is "all" or nothing chosen.
    return id ? QVariant(*id) : QVariant();
}

void OwnerPageChromeModel::emitPlaceChange() {
    Q_EMIT placeChange(currentPlaceId());
}

// Unlike followPlacesNow, it lets a failed read out to its caller, and it announces the place even
// if unchanged.
QCoro::Task<void> OwnerPageChromeModel::loadPlaces() {
    co_await readPlaces(true);
}

QCoro::Task<void> OwnerPageChromeModel::followPlacesNow() {
    try {
        co_await readPlaces(false);
    } catch (const std::exception &) {
        // A failed local read leaves the selector as it was.
    }
}

// Members change only after the last wait, so a read or write that throws leaves the selector's
// state whole.
QCoro::Task<void> OwnerPageChromeModel::readPlaces(bool announce) {
    ScreenGuard screen(this);
    LocalDb &db = screen.context().localDb();
    const auto ticket = m_loads.start();
    CatalogRepository catalog(db);
    const QList<Place> places = co_await catalog.listPlaces();
    const std::optional<qint64> saved = co_await getSelectedPlaceId(db);
    if (!screen || !m_loads.isLatest(ticket)) {
        co_return; // left, or a newer load is under way
    }
    const PlaceSelection settled = settleSelection(places, saved, m_allowAll, m_askWhenNone);
    if (settled.store) {
        co_await setSelectedPlaceId(db, settled.storedId);
        // Checked again because the write was a wait too: the screen may have closed or the user
        // picked meanwhile.
        if (!screen || !m_loads.isLatest(ticket)) {
            co_return;
        }
    }
    // Compared before m_selection is overwritten below, or it would always be false.
    const bool moved = settled.selection != m_selection;
    // Places, selection and flag are all set before the first signal, so a getter called from a
    // handler sees them together.
    m_places = places;
    m_selection = settled.selection;
    m_loaded = true;
    Q_EMIT placesChanged();
    Q_EMIT selectionChanged();
    if (announce || moved) {
        emitPlaceChange();
    }
}

QCoro::Task<void> OwnerPageChromeModel::showNow() {
    ScreenGuard screen(this);
    AppContext &context = screen.context();
    try {
        co_await loadPlaces();
    } catch (const std::exception &) {
        // A failed local read leaves the selector as it was; nothing is shown.
    }
    // Runs even when the load failed or the screen was left, which is why the context was taken
    // before the wait.
    context.activitySync().startFlushPending();
    // frameShown is given this object, so it is called only while the object exists.
    if (screen) {
        context.washRefresh().frameShown(this);
    }
}

void OwnerPageChromeModel::show() {
    run(&OwnerPageChromeModel::showNow, "owner page frame");
}

void OwnerPageChromeModel::reloadPlaces() {
    run(&OwnerPageChromeModel::loadPlaces, "owner places reload");
}

// An index outside the entries is ignored before anything changes. `stored` stays empty for "all",
// which is how that choice is saved.
QCoro::Task<void> OwnerPageChromeModel::pickNow(int index) {
    ScreenGuard screen(this);
    const int offset = m_allowAll ? 1 : 0;
    QString selection;
    std::optional<qint64> stored;
    if (m_allowAll && index == 0) {
        selection = kAll;
    } else if (index - offset >= 0 && index - offset < m_places.size()) {
        stored = m_places.at(index - offset).id;
        selection = QString::number(*stored);
    } else {
        co_return;
    }
    m_loads.supersede(); // the user's pick wins over a load still running
    m_selection = selection;
    // Sent before the write, so the selector shows the pick without waiting for the database.
    Q_EMIT selectionChanged();
    try {
        co_await setSelectedPlaceId(screen.context().localDb(), stored);
    } catch (const std::exception &) {
        // Not kept for the next screen; this one still follows the pick.
    }
    // placeChange follows the write, so a screen reacting to it finds the setting already updated,
    // unless the write failed.
    if (screen) {
        emitPlaceChange();
    }
}

void OwnerPageChromeModel::pick(int index) {
    run([this, index] { return pickNow(index); }, "place choice");
}

} // namespace norvy
