/*
 * Lets the owner pick two places, shows what copying one catalogue into the other would add, and
 * carries the copy out. loadNow fills the places and picks a first pair; a change of pair goes
 * through choose, which starts a preview, and showPlan publishes the result that canSend and
 * sendNow depend on. sendNow plans again from a new cloud read, creates the additions one by one,
 * then previews once more. The coroutines share m_places, the two indices and m_shown, so values
 * needed after a wait are copied before it and the screen is tested after it.
 */
#include "CatalogueCopyModel.h"

#include "AppContext.h"
#include "CatalogRepository.h"
#include "CatalogueWords.h"
#include "CloudApi.h"
#include "FailureText.h"
#include "Formatting.h"
#include "Session.h"
#include "TextCatalogue.h"

#include <QLoggingCategory>

namespace norvy {

namespace {

Q_LOGGING_CATEGORY(lcCatalogueCopy, "norvy.catalogue.copy")

// "3 services, 2 options et 1 type de véhicule".
QString countsPhrase(const CatalogueCopy &plan) {
    QStringList parts;
    if (!plan.services().isEmpty()) {
        parts << countedText(plan.services().size(), "copyCountService", "copyCountServices");
    }
    if (!plan.extras().isEmpty()) {
        parts << countedText(plan.extras().size(), "copyCountExtra", "copyCountExtras");
    }
    if (!plan.vehicleTypes().isEmpty()) {
        parts << countedText(plan.vehicleTypes().size(), "copyCountVehicleType",
                             "copyCountVehicleTypes");
    }
    return joinedNames(parts);
}

// The key depends on number and gender: two extras alone take copyPlanManyFeminine, while one
// extra with one service takes copyPlanMany. An empty plan would also pass the feminine test, so
// preview deals with emptiness before calling this.
QString planSentence(const CatalogueCopy &plan, const QString &target) {
    // The participle agrees: feminine only when every addition is an option.
    const bool feminine = plan.services().isEmpty() && plan.vehicleTypes().isEmpty();
    const char *key = plan.count() == 1 ? (feminine ? "copyPlanOneFeminine" : "copyPlanOne")
                                        : (feminine ? "copyPlanManyFeminine" : "copyPlanMany");
    return fillPlaceholders(catalogueText(key), {{QStringLiteral("items"), countsPhrase(plan)},
                                                 {QStringLiteral("place"), target}});
}

// The order is vehicle types, extras, services, the same as the three loops of sendNow. Those
// loops take names off the front of this list as items are created, so changing the order on one
// side alone would report the wrong names.
QStringList namesOf(const CatalogueCopy &plan) {
    QStringList names = plan.vehicleTypes();
    for (const ExtraRecord &extra : plan.extras()) {
        names << extra.name;
    }
    for (const CatalogueCopy::NewService &service : plan.services()) {
        names << service.name;
    }
    return names;
}

// Lines come out as services, extras, vehicle types; this order is for display and need not match
// namesOf. A kind with nothing to add gives no line.
QString planDetails(const CatalogueCopy &plan) {
    QStringList lines;
    if (!plan.services().isEmpty()) {
        QStringList names;
        for (const CatalogueCopy::NewService &service : plan.services()) {
            names << service.name;
        }
        lines << fillPlaceholders(catalogueText("copyDetailServices"),
                                  {{QStringLiteral("names"), names.join(QStringLiteral(", "))}});
    }
    if (!plan.extras().isEmpty()) {
        QStringList names;
        for (const ExtraRecord &extra : plan.extras()) {
            names << extra.name;
        }
        lines << fillPlaceholders(catalogueText("copyDetailExtras"),
                                  {{QStringLiteral("names"), names.join(QStringLiteral(", "))}});
    }
    if (!plan.vehicleTypes().isEmpty()) {
        lines << fillPlaceholders(
            catalogueText("copyDetailVehicleTypes"),
            {{QStringLiteral("names"), plan.vehicleTypes().join(QStringLiteral(", "))}});
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

CatalogueCopyModel::CatalogueCopyModel(QObject *parent)
    : CatalogueCopyModel(*AppContext::program(), parent) {}

CatalogueCopyModel::CatalogueCopyModel(AppContext &context, QObject *parent)
    : ScreenModel(context, parent)
    , m_placesModel(new RecordListModel({QStringLiteral("serverId"), QStringLiteral("label")},
                                        QStringLiteral("serverId"), this)) {}

void CatalogueCopyModel::setSuccess(const QString &text) {
    if (text != m_success) {
        m_success = text;
        Q_EMIT successChanged();
    }
}

QString CatalogueCopyModel::placeName(int index) const {
    return index >= 0 && index < m_places.size() ? m_places.at(index).name : QString();
}

void CatalogueCopyModel::setSourceIndex(int index) {
    choose(index, m_target);
}

void CatalogueCopyModel::setTargetIndex(int index) {
    choose(m_source, index);
}

// Both setters come through here with the other index unchanged. A busy screen refuses the change,
// which keeps the pair fixed while a copy runs, and an unchanged pair returns early so that no
// needless cloud read starts.
void CatalogueCopyModel::choose(int source, int target) {
    if (busy() || (source == m_source && target == m_target)) {
        return;
    }
    m_source = source;
    m_target = target;
    Q_EMIT choiceChanged();
    setError(QString());
    setSuccess(QString());
    run(&CatalogueCopyModel::previewNow, "catalogue copy preview");
}

void CatalogueCopyModel::showPlan(const std::optional<CatalogueCopy> &plan, const QString &summary,
                                  const QString &details) {
    // The three values are set before the one signal, so a binding woken by planChanged reads a
    // summary, details and canSend that belong together.
    m_shown = plan;
    m_summary = summary;
    m_details = details;
    Q_EMIT planChanged();
}

void CatalogueCopyModel::load() {
    run(&CatalogueCopyModel::loadNow, "catalogue copy load");
}

QCoro::Task<void> CatalogueCopyModel::loadNow() {
    ScreenGuard screen(this);
    QList<Place> linked;
    try {
        const QList<Place> places =
            co_await CatalogRepository(screen.context().localDb()).listPlaces();
        for (const Place &place : places) {
            // The preview and the copy address a place by its server id, so a place without one is
            // not offered.
            if (!place.serverId.isEmpty()) {
                linked << place;
            }
        }
    } catch (const std::exception &error) {
        screen.fail(error);
        co_return;
    }
    if (!screen) {
        co_return;
    }
    // m_source and m_target are positions in this list, and the records below keep the same order,
    // so a row in the view and a place here share one index.
    m_places = linked;
    QList<QVariantMap> records;
    for (const Place &place : std::as_const(m_places)) {
        records << QVariantMap{{QStringLiteral("serverId"), place.serverId},
                               {QStringLiteral("label"), place.name}};
    }
    m_placesModel->setRecords(records);
    // Without this reset, a second load that lands on the same pair would look unchanged to choose
    // and start no preview. With three places the pair is 0 and 1; with one place it is 0 and -1,
    // for which preview shows no plan.
    m_source = -1;
    m_target = -1;
    choose(m_places.isEmpty() ? -1 : 0, m_places.size() > 1 ? 1 : -1);
}

QCoro::Task<void> CatalogueCopyModel::previewNow() {
    co_await preview(true);
}

QCoro::Task<void> CatalogueCopyModel::preview(bool reportFailure) {
    ScreenGuard screen(this);
    // The ticket is taken before the checks below, so a preview that ends early still outdates an
    // earlier one waiting on the cloud, whose late answer would otherwise bring back a plan for
    // the old pair.
    const auto ticket = m_previews.start();
    if (m_source < 0 || m_target < 0 || m_source >= m_places.size() ||
        m_target >= m_places.size()) {
        showPlan(std::nullopt, QString(), QString());
        co_return;
    }
    if (m_source == m_target) {
        showPlan(std::nullopt, catalogueText("copySamePlace"), QString());
        co_return;
    }
    // Copies, because a reload may replace m_places during the wait.
    const Place source = m_places.at(m_source);
    const Place target = m_places.at(m_target);
    AppContext &context = screen.context();
    const QString token = context.session().accessToken();
    if (token.isEmpty()) {
        showPlan(std::nullopt, QString(), QString());
        co_return;
    }
    // Clearing the plan before the wait turns canSend false, so the plan of the previous pair
    // cannot be sent under the new choice.
    showPlan(std::nullopt, catalogueText("copyReading"), QString());
    BootstrapPayload payload;
    try {
        payload = co_await context.cloudApi().bootstrap(token);
    } catch (const std::exception &error) {
        if (screen && m_previews.isLatest(ticket)) {
            showPlan(std::nullopt, QString(), QString());
            if (reportFailure) {
                screen.fail(error);
            }
        }
        co_return;
    }
    if (!screen || !m_previews.isLatest(ticket)) {
        co_return;
    }
    const CatalogueCopy plan = CatalogueCopy::plan(PlaceCatalogue::of(payload, source.serverId),
                                                   PlaceCatalogue::of(payload, target.serverId));
    if (plan.isEmpty()) {
        // The empty plan is kept rather than dropped, but canSend stays false for it.
        showPlan(plan,
                 fillPlaceholders(catalogueText("copyNothing"),
                                  {{QStringLiteral("place"), target.name},
                                   {QStringLiteral("source"), source.name}}),
                 QString());
    } else {
        showPlan(plan, planSentence(plan, target.name), planDetails(plan));
    }
}

void CatalogueCopyModel::send() {
    run(&CatalogueCopyModel::sendNow, "catalogue copy");
}

QCoro::Task<void> CatalogueCopyModel::sendNow() {
    // canSend also guarantees that m_shown holds a value, which the dereference below needs.
    if (busy() || !canSend() || m_source == m_target) {
        co_return;
    }
    ScreenGuard screen(this);
    AppContext &context = screen.context();
    const QString token = context.session().accessToken();
    if (token.isEmpty()) {
        co_return;
    }
    const Place source = m_places.at(m_source);
    const Place target = m_places.at(m_target);
    const CatalogueCopy shown = *m_shown;
    screen.holdBusy();
    setError(QString());
    setSuccess(QString());

    // Names leave `pending` for `added` once the cloud has accepted them.
    QStringList pending = namesOf(shown);
    QStringList added;
    QString failure;
    CatalogueCopy sent;
    try {
        CloudApi &api = context.cloudApi();
        CatalogRepository catalog(context.localDb());
        // Read again: what another computer added meanwhile is not added twice.
        const BootstrapPayload payload = co_await api.bootstrap(token);
        PlaceCatalogue now = PlaceCatalogue::of(payload, target.serverId);
        sent = CatalogueCopy::plan(PlaceCatalogue::of(payload, source.serverId), now).within(shown);
        // Refilled from the plan really sent, because each takeFirst below must name the item just
        // created. If the cloud read above throws, pending still holds the names on show and the
        // report lists them as not added.
        pending = namesOf(sent);
        for (const QString &name : sent.vehicleTypes()) {
            const NamedRecord created =
                co_await api.createVehicleType(token, target.serverId, name);
            // The name moves between the cloud call and the local insert: should the insert fail,
            // the report still counts the item as added, as the cloud has it.
            added << pending.takeFirst();
            // The new type joins the target's list so that the forTarget calls for the services
            // further down work on a list that includes it.
            now.vehicleTypes.push_back(created);
            co_await catalog.insertVehicleType(target.id, created.id, created.name);
            if (!screen) {
                co_return; // the owner left: the rest waits for the next copy
            }
        }
        for (const ExtraRecord &extra : sent.extras()) {
            const ExtraRecord created =
                co_await api.createExtra(token, target.serverId, extra.name, extra.price);
            added << pending.takeFirst();
            co_await catalog.insertExtra(target.id, created.id, created.name, created.price);
            if (!screen) {
                co_return;
            }
        }
        for (const CatalogueCopy::NewService &service : sent.services()) {
            const Json prices = CatalogueCopy::forTarget(service.vehiclePrices, now.vehicleTypes);
            const Json options =
                CatalogueCopy::forTarget(service.commissionOptions, now.vehicleTypes);
            const ServiceRecord created = co_await api.createService(
                token, target.serverId, service.name, service.price, prices, options);
            added << pending.takeFirst();
            co_await catalog.insertService(target.id, created.id, created.name, created.price,
                                           created.vehiclePrices, created.commissionOptions);
            if (!screen) {
                co_return;
            }
        }
    } catch (const std::exception &error) {
        qCWarning(lcCatalogueCopy) << "catalogue copy stopped:" << error.what();
        failure = failureText(error);
    }
    if (!screen) {
        co_return;
    }
    if (failure.isEmpty()) {
        // sent can be empty although the plan on show was not, when the target received the same
        // items between the preview and this read.
        setSuccess(sent.isEmpty() ? fillPlaceholders(catalogueText("copyNothing"),
                                                     {{QStringLiteral("place"), target.name},
                                                      {QStringLiteral("source"), source.name}})
                                  : fillPlaceholders(catalogueText("copyDone"),
                                                     {{QStringLiteral("items"), countsPhrase(sent)},
                                                      {QStringLiteral("place"), target.name}}));
    } else {
        // With types A and B and extra C to add, a refusal of B leaves A in added, and B and C in
        // pending.
        setError(partialReport(catalogueText("copyStopped"), failure, added, pending,
                               "copyAddedList", "copyNotAddedList", "copyRetry"));
    }
    screen.done();
    // What is left to add, read again (nothing after a whole copy); the report stays.
    co_await preview(false);
}

} // namespace norvy
