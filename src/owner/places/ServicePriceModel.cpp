/*
 * Turns a chosen service name and a typed price into a plan, place by place, then carries it out.
 * A successful read() fills the cached catalogue and the names, and like both setters it ends in
 * showPlan(), which rebuilds m_changes, m_price and the lines. sendNow() starts only from a plan
 * with changes, reads the catalogue again, updates each service on the cloud and then locally, and
 * reads once more to show the result. m_reads lets a newer read or a run make an earlier read's
 * answer stale.
 */
#include "ServicePriceModel.h"

#include "AppContext.h"
#include "CatalogRepository.h"
#include "CatalogueWords.h"
#include "CloudApi.h"
#include "FailureText.h"
#include "Formatting.h"
#include "Francs.h"
#include "Session.h"
#include "TextCatalogue.h"

#include <QLoggingCategory>
#include <QSet>

namespace norvy {

namespace {
Q_LOGGING_CATEGORY(lcServicePrice, "norvy.catalogue.price")
} // namespace

ServicePriceModel::ServicePriceModel(QObject *parent)
    : ServicePriceModel(*AppContext::program(), parent) {}

ServicePriceModel::ServicePriceModel(AppContext &context, QObject *parent)
    : ScreenModel(context, parent)
    , m_namesModel(new RecordListModel({QStringLiteral("label")}, QString(), this))
    , m_linesModel(new RecordListModel({QStringLiteral("label")}, QString(), this)) {}

void ServicePriceModel::setSuccess(const QString &text) {
    if (text != m_success) {
        m_success = text;
        Q_EMIT successChanged();
    }
}

QString ServicePriceModel::chosenName() const {
    // An index outside the list, such as the -1 of an empty catalogue, gives an empty name, which
    // showPlan() takes as nothing chosen.
    return m_nameIndex >= 0 && m_nameIndex < m_serviceNames.size() ? m_serviceNames.at(m_nameIndex)
                                                                   : QString();
}

void ServicePriceModel::setNameIndex(int index) {
    // Ignored during a run, so the choice on screen stays the one being sent.
    if (busy() || index == m_nameIndex) {
        return;
    }
    m_nameIndex = index;
    Q_EMIT choiceChanged();
    showPlan();
}

void ServicePriceModel::setNewPrice(const QString &price) {
    if (busy() || price == m_newPrice) {
        return;
    }
    m_newPrice = price;
    Q_EMIT choiceChanged();
    showPlan();
}

// Starts from nothing at each call, so m_changes cannot keep targets of an earlier name or price.
// With 3500 typed, places at 3000 and 3500 give two lines but a single change.
void ServicePriceModel::showPlan() {
    m_changes.clear();
    m_price.reset();
    m_note.clear();
    QList<QVariantMap> lines;
    const QString name = chosenName();
    if (m_payload && !name.isEmpty()) {
        // A blank price is no price yet, not 0.
        const PriceInput price =
            m_newPrice.trimmed().isEmpty() ? PriceInput{} : readPriceInput(m_newPrice);
        if (price.problem) {
            m_note = catalogueText(price.problem);
        }
        m_price = price.francs;
        for (const ServicePriceChange::Target &target :
             ServicePriceChange::targets(*m_payload, name)) {
            QString line;
            // With no price read, the lines show current prices only and m_changes stays empty,
            // which keeps canSend() false.
            if (!m_price) {
                line =
                    fillPlaceholders(catalogueText("priceChangeNow"),
                                     {{QStringLiteral("place"), target.placeName},
                                      {QStringLiteral("old"), formatMoney(target.service.price)}});
            } else if (target.service.price == double(*m_price)) {
                // The typed price is whole francs, widened to double for an exact comparison: a
                // stored 3000.0 equals a typed 3000, while 3000.5 counts as a change.
                line = fillPlaceholders(catalogueText("priceChangeAlready"),
                                        {{QStringLiteral("place"), target.placeName},
                                         {QStringLiteral("new"), formatMoney(double(*m_price))}});
            } else {
                line = fillPlaceholders(catalogueText("priceChangeLine"),
                                        {{QStringLiteral("place"), target.placeName},
                                         {QStringLiteral("old"), formatMoney(target.service.price)},
                                         {QStringLiteral("new"), formatMoney(double(*m_price))}});
                m_changes.append(target);
            }
            lines << QVariantMap{{QStringLiteral("label"), line}};
        }
        // Lines without a change mean that every place listed is already at this price. No lines
        // at all means the name matched nothing, which is not the same news.
        if (m_price && m_changes.isEmpty() && !lines.isEmpty()) {
            m_note = catalogueText("priceChangeNothing");
        }
    }
    m_linesModel->setRecords(lines);
    Q_EMIT planChanged();
}

void ServicePriceModel::load() {
    // Each opening starts afresh: no price typed, no earlier outcome.
    if (!busy()) {
        // The catalogue of the last opening is kept, so its names and prices stay on show until
        // the new read replaces them.
        setNewPrice(QString());
        setError(QString());
        setSuccess(QString());
    }
    run(&ServicePriceModel::loadNow, "service price load");
}

QCoro::Task<void> ServicePriceModel::loadNow() {
    co_await read(true);
}

QCoro::Task<void> ServicePriceModel::read(bool reportFailure) {
    ScreenGuard screen(this);
    const auto ticket = m_reads.start();
    AppContext &context = screen.context();
    const QString token = context.session().accessToken();
    if (token.isEmpty()) {
        co_return;
    }
    BootstrapPayload payload;
    try {
        payload = co_await context.cloudApi().bootstrap(token);
    } catch (const std::exception &error) {
        // A failed read leaves m_payload and the plan as they were. The error is dropped when a
        // newer read has taken over or the caller did not ask for it.
        if (screen && m_reads.isLatest(ticket) && reportFailure) {
            screen.fail(error);
        }
        co_return;
    }
    // Two reads may answer out of order, and only the last one started may write here. The screen
    // is tested first because m_reads belongs to the model and must not be touched once the model
    // is gone.
    if (!screen || !m_reads.isLatest(ticket)) {
        co_return;
    }
    // Taken before m_serviceNames is replaced: m_nameIndex only has a meaning in the old list.
    const QString chosen = chosenName();
    m_payload = payload;
    m_serviceNames = ServicePriceChange::serviceNames(payload);
    QList<QVariantMap> records;
    for (const QString &name : std::as_const(m_serviceNames)) {
        records << QVariantMap{{QStringLiteral("label"), name}};
    }
    m_namesModel->setRecords(records);
    // The name chosen stays chosen when the cloud still has it.
    int index = m_serviceNames.isEmpty() ? -1 : 0;
    // With A, B, C and C chosen, a new list A, C moves the index from 2 to 1. If C is gone, the
    // index stays at 0, the first name.
    for (qsizetype i = 0; i < m_serviceNames.size(); ++i) {
        if (!chosen.isEmpty() && m_serviceNames.at(i) == chosen) {
            index = int(i);
        }
    }
    m_nameIndex = index;
    Q_EMIT choiceChanged();
    showPlan();
    // Comes after showPlan(), which clears the note, and so needs a second planChanged().
    if (m_serviceNames.isEmpty()) {
        m_note = catalogueText("priceChangeNoServices");
        Q_EMIT planChanged();
    }
}

void ServicePriceModel::send() {
    run(&ServicePriceModel::sendNow, "service price change");
}

QCoro::Task<void> ServicePriceModel::sendNow() {
    // The test on m_price guards the dereference below; the test on busy() makes a second click do
    // nothing.
    if (busy() || m_changes.isEmpty() || !m_price) {
        co_return;
    }
    ScreenGuard screen(this);
    AppContext &context = screen.context();
    const QString token = context.session().accessToken();
    if (token.isEmpty()) {
        co_return;
    }
    // Price, name and service ids are copied before the first co_await, because a read that ends
    // meanwhile may rebuild the plan. The run sends what was on screen when it began.
    const qint64 price = *m_price;
    const QString name = chosenName();
    QSet<QString> shown;
    QStringList pending;
    for (const ServicePriceChange::Target &target : std::as_const(m_changes)) {
        shown.insert(target.service.id);
        // Filled from the plan already, so that if the second read of the catalogue fails, the
        // report can still list these places as not changed.
        pending << target.placeName;
    }
    screen.holdBusy();
    setError(QString());
    setSuccess(QString());
    // A read begun before the run carries the old prices; its late answer must not replace the
    // plan.
    m_reads.supersede();

    QStringList changed;
    QString failure;
    try {
        CloudApi &api = context.cloudApi();
        CatalogRepository catalog(context.localDb());
        // Read again: each service goes back with its other fields as the cloud holds them now,
        // and a place changed meanwhile to this price is left alone.
        const BootstrapPayload payload = co_await api.bootstrap(token);
        QList<ServicePriceChange::Target> now;
        for (const ServicePriceChange::Target &target :
             ServicePriceChange::targets(payload, name)) {
            // A service of this name added since the plan was shown is left out. With A and B
            // planned for 3500, and the cloud now holding A at 3500, B at 3000 and a new C at
            // 3000, only B is sent.
            if (shown.contains(target.service.id) && target.service.price != double(price)) {
                now.append(target);
            }
        }
        // Refilled in the order of the new list, because takeFirst() below relies on both lists
        // advancing together.
        pending.clear();
        for (const ServicePriceChange::Target &target : std::as_const(now)) {
            pending << target.placeName;
        }
        for (const ServicePriceChange::Target &target : std::as_const(now)) {
            const ServiceRecord &service = target.service;
            co_await api.updateService(token, service.id, service.name, double(price),
                                       service.vehiclePrices, service.commissionOptions);
            // Counted as changed as soon as the cloud has accepted it: if the local write then
            // throws, the report still matches what the cloud holds.
            changed << pending.takeFirst();
            co_await catalog.updateServiceByServerId(service.id, service.name, double(price),
                                                     service.vehiclePrices,
                                                     service.commissionOptions);
            // Tested after the local write, so leaving the screen does not stop the run between a
            // place's cloud update and its local one.
            if (!screen) {
                co_return; // the owner left: the rest waits for the next run
            }
        }
    } catch (const std::exception &error) {
        qCWarning(lcServicePrice) << "price change stopped:" << error.what();
        failure = failureText(error);
    }
    if (!screen) {
        co_return;
    }
    if (failure.isEmpty()) {
        setSuccess(fillPlaceholders(
            catalogueText("priceChangeDone"),
            {{QStringLiteral("name"), name},
             {QStringLiteral("places"),
              countedText(changed.size(), "priceChangePlace", "priceChangePlaces")}}));
    } else {
        // When a cloud update throws, its place is still first in pending: A done, B failing and C
        // not tried gives A as changed, B and C as not changed.
        setError(partialReport(catalogueText("priceChangeStopped"), failure, changed, pending,
                               "priceChangeChangedList", "priceChangeNotChangedList",
                               "priceChangeRetry"));
    }
    screen.done();
    // The places just changed drop out of the new plan, so sending again after a failure covers
    // only the rest.
    co_await read(false);
}

} // namespace norvy
