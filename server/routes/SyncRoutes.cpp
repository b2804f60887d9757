#include "SyncRoutes.h"

#include "ClosingWireForm.h"
#include "CloudStorage.h"
#include "JsonText.h"
#include "SyncResult.h"
#include "WashWire.h"
#include "WireError.h"
#include "WireLimits.h"

#include <QHash>
#include <QUrlQuery>

#include <variant>

namespace norvy::server {

namespace {

// The clientLocalId a pushed element names, for the answer about it; empty when it names none.
QString idOf(const Json &element) {
    return element.is_object() ? jsonIdText(jsonMember(element, "clientLocalId")) : QString();
}

Json skipped(const Json &element, const QString &reason, const WireRefusal *refusal = nullptr) {
    SyncResult result;
    result.clientLocalId = idOf(element);
    result.skipped = true;
    result.reason = reason;
    if (refusal) {
        result.code = QString::fromLatin1(WireError::kCodeValidation);
        result.fieldErrors = refusal->fieldErrors();
    }
    return result.toJson();
}

// The page and limit of a pull: pages from 0, at most the page cap (the cap when not given).
std::pair<int, int> pageAndLimit(const QUrlQuery &items) {
    const int page = qMax(0, items.queryItemValue(QStringLiteral("page")).toInt());
    const int limit = items.queryItemValue(QStringLiteral("limit")).toInt();
    return {page, limit <= 0 ? WireLimits::kMaxPageSize : qMin(limit, WireLimits::kMaxPageSize)};
}

// The stored rows are already JSON text: joined, not parsed and written again.
QByteArray listAnswer(const char *member, const QList<QByteArray> &items) {
    QByteArray text = QByteArrayLiteral("{\"") + member + QByteArrayLiteral("\":[");
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0) {
            text += ',';
        }
        text += items.at(i);
    }
    text += "]}";
    return text;
}

// A pull's common part: the place named, the caller's right to read it, the page asked.
struct PullAsked {
    QString placeId;
    QString since;
    int page = 0;
    int limit = 0;
};
std::variant<PullAsked, Reply> pullAsked(const RouteCall &call) {
    const QUrlQuery items(call.query);
    PullAsked asked;
    asked.placeId = items.queryItemValue(QStringLiteral("placeId"), QUrl::FullyDecoded);
    if (asked.placeId.isEmpty()) {
        return Reply::validation(Json{{"placeId", Json::array({"Required"})}});
    }
    if (auto refused = call.refusal(call.access().syncRead(call.caller, asked.placeId))) {
        return *refused;
    }
    std::tie(asked.page, asked.limit) = pageAndLimit(items);
    asked.since = items.queryItemValue(QStringLiteral("since"), QUrl::FullyDecoded);
    return asked;
}

// Checked first, then stored (see CloudStorage::saveActivities for how a push cut midway is made
// whole by its retry); one refused element never holds the others. `check` gives an element's
// stored form (its known members only), or the members at fault: that element is skipped with
// the code VALIDATION_ERROR and its fieldErrors. Skipped washes carry no reason (their answer
// predates reasons); skipped closings do.
template <typename Check, typename Save>
Reply push(const RouteCall &call, const char *member, bool withReasons, LiveHint::Type type,
           Check check, Save save) {
    const auto list = call.body.find(member);
    if (list == call.body.end() || !list->is_array()) {
        return Reply::validation(Json{{member, Json::array({"Expected an array"})}});
    }
    AccessRules access = call.access();
    // One look-up per place, not per element: an owner's push names few places.
    QHash<QString, bool> mayWrite;
    Json results = Json::array();
    QList<CloudStorage::Pushed> accepted;
    QList<qsizetype> resultOf;
    for (const Json &element : *list) {
        std::variant<CloudStorage::Pushed, WireRefusal> checked = check(element);
        if (const auto *refusal = std::get_if<WireRefusal>(&checked)) {
            results.push_back(
                skipped(element, withReasons ? QStringLiteral("invalid") : QString(), refusal));
            continue;
        }
        auto &pushed = std::get<CloudStorage::Pushed>(checked);
        const auto known = mayWrite.constFind(pushed.placeId);
        const bool allowed =
            known != mayWrite.cend()
                ? *known
                : *mayWrite.insert(pushed.placeId, access.syncWrite(call.caller, pushed.placeId));
        if (!allowed) {
            results.push_back(
                skipped(element, withReasons ? QStringLiteral("forbidden") : QString()));
            continue;
        }
        resultOf.append(qsizetype(results.size()));
        results.push_back(Json{{"clientLocalId", pushed.clientLocalId.toStdString()}});
        accepted.append(std::move(pushed));
    }
    QHash<QString, QString> newest;
    const QStringList serverIds = save(accepted, &newest);
    // Once stored: a listener that asks at once finds what it was told of.
    for (auto it = newest.cbegin(); it != newest.cend(); ++it) {
        call.hint(type, it.key(), it.value());
    }
    for (qsizetype i = 0; i < serverIds.size(); ++i) {
        results[size_t(resultOf.at(i))]["serverId"] = serverIds.at(i).toStdString();
    }
    return {200, Json{{"results", results}}};
}

} // namespace

Reply SyncRoutes::pushWashes(const RouteCall &call) {
    return push(
        call, "activities", false, LiveHint::Type::Washes,
        [](const Json &element) -> std::variant<CloudStorage::Pushed, WireRefusal> {
            WireRefusal refusal;
            const auto wash = WashWire::fromJson(element, WashWire::Form::Push, &refusal);
            if (!wash) {
                return refusal;
            }
            // Stored as the shared form writes it: members it does not know are dropped.
            return CloudStorage::Pushed{wash->placeId, wash->clientLocalId, wash->toJson()};
        },
        [&](const QList<CloudStorage::Pushed> &washes, QHash<QString, QString> *newest) {
            return call.store.saveActivities(washes, newest);
        });
}

Reply SyncRoutes::pullWashes(const RouteCall &call) {
    auto asked = pullAsked(call);
    if (auto *refused = std::get_if<Reply>(&asked)) {
        return *refused;
    }
    const auto &[placeId, since, page, limit] = std::get<PullAsked>(asked);
    return {200, nullptr,
            listAnswer("activities", call.store.activityPage(placeId, since, page, limit))};
}

Reply SyncRoutes::pushClosings(const RouteCall &call) {
    return push(
        call, "closings", true, LiveHint::Type::Closings,
        [](const Json &element) -> std::variant<CloudStorage::Pushed, WireRefusal> {
            WireRefusal refusal;
            const auto closing =
                ClosingWireForm::fromJson(element, ClosingWireForm::Form::Push, &refusal);
            if (!closing) {
                return refusal;
            }
            return CloudStorage::Pushed{closing->placeId, closing->clientLocalId,
                                        closing->toJson()};
        },
        [&](const QList<CloudStorage::Pushed> &closings, QHash<QString, QString> *newest) {
            return call.store.saveClosings(closings, newest);
        });
}

Reply SyncRoutes::pullClosings(const RouteCall &call) {
    auto asked = pullAsked(call);
    if (auto *refused = std::get_if<Reply>(&asked)) {
        return *refused;
    }
    const auto &[placeId, since, page, limit] = std::get<PullAsked>(asked);
    return {200, nullptr,
            listAnswer("closings", call.store.closingPage(placeId, since, page, limit))};
}

Reply SyncRoutes::liveWithoutUpgrade(const RouteCall &) {
    // A request that asks for the upgrade properly never reaches a route: the server hands
    // its connection to the live channel.
    return Reply::upgradeRequired();
}

} // namespace norvy::server
