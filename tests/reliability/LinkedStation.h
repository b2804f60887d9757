#pragma once

#include "ActivityJournal.h"
#include "AppContext.h"
#include "CatalogRepository.h"
#include "CloudApi.h"
#include "Connectivity.h"
#include "DevCloudProcess.h"
#include "FaultProxy.h"
#include "LocalDb.h"
#include "RowReaders.h"
#include "Session.h"
#include "TestSupport.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <memory>

namespace norvy::test {

// One station linked to a place of the reference cloud. The station's pushes go through a
// FaultProxy; the test reads the cloud straight, with the owner's token.
struct LinkedStation {
    DevCloudProcess cloud;
    QNetworkAccessManager network;
    std::unique_ptr<CloudApi> direct;
    std::unique_ptr<FaultProxy> proxy;
    TempContext machine;
    QString owner;
    PlaceRecord place;
    qint64 localPlace = 0;
    int recorded = 0;

    // False when the reference cloud did not start.
    bool setUp(const QString &phone) {
        if (!cloud.isRunning()) {
            return false;
        }
        direct = std::make_unique<CloudApi>(network, cloud.baseUrl(), QString());
        owner = await(direct->registerOwner(phone, QStringLiteral("secret1"))).token;
        const QString company = await(direct->createCompany(owner, QStringLiteral("Lavage")));
        place = await(direct->createPlace(owner, company, QStringLiteral("Akwa")));
        proxy = std::make_unique<FaultProxy>(quint16(QUrl(cloud.baseUrl()).port()));
        AppContext &context = *machine.context;
        context.setConfiguredApiBaseUrl(proxy->baseUrl());
        CatalogRepository catalog(machine.db());
        localPlace = await(
            catalog.insertPlace(place.id, place.companyId, QString(), place.name, place.code));
        await(context.session().setTokens(owner, QString()));
        return true;
    }

    AppContext &context() { return *machine.context; }
    QString syncState() { return context().connectivity().syncState(); }

    // One wash written the way the record form writes it: pending, with a fresh UUID.
    QString record() {
        ++recorded;
        Activity wash;
        wash.placeId = localPlace;
        wash.clientLocalId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        wash.plate = QStringLiteral("LT %1").arg(recorded);
        wash.serviceName = QStringLiteral("Lavage");
        wash.servicePrice = 1000 + recorded;
        wash.amount = 1000 + recorded;
        wash.amountAfterCommission = wash.amount;
        wash.employeeName = QStringLiteral("Awa");
        wash.performedAt = QStringLiteral("2025-03-03T10:00:00.000Z");
        wash.clientUpdatedAt = wash.performedAt;
        await(ActivityJournal(machine.db()).insertPendingActivity(wash));
        return wash.clientLocalId;
    }

    QList<Activity> localWashes() {
        return readActivities(
            await(machine.db().select(QStringLiteral("SELECT * FROM activities ORDER BY id"))));
    }

    // Every wash the cloud holds for the place, page after page.
    std::vector<PulledActivity> cloudWashes() {
        std::vector<PulledActivity> all;
        constexpr int kPage = 500;
        for (int page = 0;; ++page) {
            const std::vector<PulledActivity> washes =
                await(direct->pullActivities(owner, place.id, page, kPage, QString()));
            all.insert(all.end(), washes.begin(), washes.end());
            if (washes.size() < size_t(kPage)) {
                return all;
            }
        }
    }
};

// What the cloud and the station disagree on, once everything should have been sent.
struct LedgerGap {
    int losses = 0;      // a local wash the cloud does not hold, or that is not marked sent
    int duplicates = 0;  // a wash held twice (cloud or local), or a cloud wash nobody recorded
    int corruptions = 0; // a local wash whose server id or content differs from the cloud's
    QStringList notes;

    bool clean() const { return losses == 0 && duplicates == 0 && corruptions == 0; }
};

inline LedgerGap compareLedgers(const QList<Activity> &local,
                                const std::vector<PulledActivity> &cloud) {
    LedgerGap gap;
    QHash<QString, const PulledActivity *> cloudByClientId;
    for (const PulledActivity &wash : cloud) {
        if (cloudByClientId.contains(wash.clientLocalId)) {
            ++gap.duplicates;
            gap.notes << QStringLiteral("cloud twice: %1").arg(wash.clientLocalId);
        }
        cloudByClientId.insert(wash.clientLocalId, &wash);
    }
    QHash<QString, int> localCount;
    for (const Activity &wash : local) {
        if (++localCount[wash.clientLocalId] > 1) {
            ++gap.duplicates;
            gap.notes << QStringLiteral("local twice: %1").arg(wash.clientLocalId);
        }
        const PulledActivity *held = cloudByClientId.value(wash.clientLocalId, nullptr);
        if (!held || wash.syncStatus != ActivityJournal::Synced) {
            ++gap.losses;
            gap.notes
                << QStringLiteral("not sent: %1 (%2)").arg(wash.clientLocalId, wash.syncStatus);
            continue;
        }
        if (held->serverId != wash.serverId || held->plate != wash.plate ||
            qint64(held->amount) != wash.amount) {
            ++gap.corruptions;
            gap.notes << QStringLiteral("differs: %1 local %2 cloud %3")
                             .arg(wash.clientLocalId, wash.serverId, held->serverId);
        }
    }
    for (const PulledActivity &wash : cloud) {
        if (!localCount.contains(wash.clientLocalId)) {
            ++gap.duplicates;
            gap.notes << QStringLiteral("cloud only: %1").arg(wash.clientLocalId);
        }
    }
    return gap;
}

// The seed of a run's random choices: NORVY_SEED when given (to replay a run), else fresh.
inline quint32 trialSeed() {
    const QByteArray given = qgetenv("NORVY_SEED");
    return given.isEmpty() ? QRandomGenerator::global()->generate() : given.toUInt();
}

} // namespace norvy::test
