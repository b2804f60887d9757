#include "BenchJournal.h"

#include <QElapsedTimer>

#include <algorithm>

#include "JournalIndexes.h"
#include "LocalDb.h"

#include <QCoroTask>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <vector>

namespace norvy::bench {

void fillJournal(LocalDb &db, int washes) {
    auto work = [washes](SqlConnection &c) {
        c.inTransaction([&] {
            // Built as a first pull builds it: the read indexes and figures once at the end.
            dropJournalReadStructures(c);
            for (int p = 1; p <= kPlaces; ++p) {
                c.execute(QStringLiteral("INSERT INTO places (server_id, name) VALUES ($1, $2)"),
                          {QStringLiteral("p%1").arg(p), QStringLiteral("Station %1").arg(p)});
            }
            QRandomGenerator rng(20261215);
            const QStringList services = {"Lavage complet", "Aspiration", "Lavage moteur",
                                          "Express", "Lustrage"};
            const QStringList employees = {"Koffi", "Awa", "Jean", "Paul", "Fatou", "?"};
            // A journal grows in time order: washes are recorded as they happen.
            const qint64 span = 3LL * 365 * 24 * 3600;
            std::vector<qint64> offsets(washes);
            for (qint64 &offset : offsets) {
                offset = qint64(rng.bounded(quint64(span)));
            }
            std::sort(offsets.begin(), offsets.end(), std::greater<>());
            for (int i = 0; i < washes; ++i) {
                const QDateTime at = kNow.addSecs(-offsets[i]);
                const QString stamp = at.toString(Qt::ISODateWithMs);
                const qint64 amount = 1000 + 500 * rng.bounded(8);
                c.execute(QStringLiteral(
                              "INSERT INTO activities (place_id, client_local_id, plate, "
                              "service_name, amount, commission_amount, amount_after_commission, "
                              "employee_name, extras_json, performed_at, client_updated_at, "
                              "sync_status) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, "
                              "$10, 'synced')"),
                          {1 + int(rng.bounded(kPlaces)), QString::number(i),
                           QStringLiteral("LT-%1").arg(rng.bounded(40000)),
                           services.at(int(rng.bounded(services.size()))), amount, amount / 10,
                           amount - amount / 10, employees.at(int(rng.bounded(employees.size()))),
                           rng.bounded(4) == 0 ? QStringLiteral(R"([{"name":"Cire","price":500}])")
                                               : QStringLiteral("[]"),
                           stamp});
            }
            ensureJournalReadStructures(c);
        });
    };
    QCoro::waitFor([&]() -> QCoro::Task<void> { co_await db.onWorker(std::move(work)); }());
}

double bestMs(const std::function<void()> &fn, int repeats) {
    double best = 1e18;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        fn();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace norvy::bench
