#pragma once

#include "ClosingWire.h"
#include "PayloadReader.h"
#include "Payloads.h"

#include <QByteArray>
#include <QCoroTask>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace norvy {

// The program's one link to the Norvy cloud. Keeps no state: every authorised call takes the
// token first. Failures: ApiError (an HTTP answer outside 2xx), NetworkError (no answer),
// BadResponseError (a success answer without what the call needs).
class CloudApi {
public:
    static constexpr int kDefaultInactivityTimeoutMs = 30000;
    static constexpr qint64 kMaxResponseBytes = 32LL * 1024 * 1024;

    // configuredBaseUrl: the build's setting (may be empty); defaultBaseUrl: the built-in one.
    CloudApi(QNetworkAccessManager &network, const QString &configuredBaseUrl,
             const QString &defaultBaseUrl);

    // Ends a request that moves less than 1 KiB (sent and received) for this long: silence
    // and a server dripping a byte now and then alike (tests shorten it).
    void setInactivityTimeout(int milliseconds) { m_inactivityTimeoutMs = milliseconds; }

    // Ends every request in flight (as a NetworkError) and refuses new ones: the run is
    // ending and nothing may wait on the cloud any more.
    void close();

    QString apiBaseUrl() const;
    void setConfiguredBaseUrl(const QString &url) { m_configuredBaseUrl = url; }

    // method: GET, POST, PATCH or DELETE; no body for std::nullopt; no bearer for an empty token.
    QCoro::Task<Json> apiRequest(const QString &path, const QByteArray &method,
                                 const std::optional<Json> &body, const QString &token);

    // "register" is a C++ keyword.
    QCoro::Task<AuthResult> registerOwner(const QString &phone, const QString &password);
    QCoro::Task<AuthResult> login(const QString &phone, const QString &password);
    // placeToken: the place token this computer holds, if any; a cloud that finds it live and
    // of the code's place answers it again instead of a new one. tillName: what this computer
    // is called at the place, sent when not empty (a cloud without computers ignores it).
    QCoro::Task<PlaceLinkPayload> linkPlace(const QString &code,
                                            const QString &placeToken = QString(),
                                            const QString &tillName = QString());
    // The place token's own place and catalogue, as linkPlace gives them, without a new
    // token. A cloud without this operation answers 404.
    QCoro::Task<PlaceLinkPayload> currentPlace(const QString &placeToken);
    // Withdraws the token on the cloud. Waits kLogoutWaitMs at most (a NetworkError then): a
    // logout is never held by the cloud. A cloud without this operation answers 404.
    QCoro::Task<void> logout(const QString &token);
    static constexpr int kLogoutWaitMs = 5000;
    QCoro::Task<BootstrapPayload> bootstrap(const QString &token);
    QCoro::Task<QString> createCompany(const QString &token, const QString &name);
    QCoro::Task<PlaceRecord> createPlace(const QString &token, const QString &companyId,
                                         const QString &name);
    QCoro::Task<PlaceRecord> updatePlace(const QString &token, const QString &placeId,
                                         const QString &name);
    // A new access code for a place: stations linked with the old one lose their access. A
    // cloud without this operation answers 404.
    QCoro::Task<PlaceRecord> renewPlaceCode(const QString &token, const QString &placeId);
    // The computers linked to a place, and one withdrawn (its token ends at once). A cloud
    // without these operations answers 404, as it does for a computer it does not know.
    QCoro::Task<std::vector<LinkedComputer>> linkedComputers(const QString &token,
                                                             const QString &placeId);
    QCoro::Task<void> withdrawComputer(const QString &token, const QString &placeId,
                                       const QString &computerId);
    // Per-type prices and commissions are left out of the body when not given.
    QCoro::Task<ServiceRecord> createService(const QString &token, const QString &placeId,
                                             const QString &name, double price,
                                             const std::optional<Json> &vehiclePrices,
                                             const std::optional<Json> &commissionOptions);
    QCoro::Task<ExtraRecord> createExtra(const QString &token, const QString &placeId,
                                         const QString &name, double price);
    QCoro::Task<NamedRecord> createEmployee(const QString &token, const QString &placeId,
                                            const QString &name);
    QCoro::Task<NamedRecord> createVehicleType(const QString &token, const QString &placeId,
                                               const QString &name);
    QCoro::Task<void> updateService(const QString &token, const QString &serviceId,
                                    const QString &name, double price, const Json &vehiclePrices,
                                    const Json &commissionOptions);
    QCoro::Task<void> updateExtra(const QString &token, const QString &extraId, const QString &name,
                                  double price);
    QCoro::Task<void> updateEmployee(const QString &token, const QString &employeeId,
                                     const QString &name);
    QCoro::Task<void> updateVehicleType(const QString &token, const QString &vehicleTypeId,
                                        const QString &name);
    QCoro::Task<void> deleteService(const QString &token, const QString &serviceId);
    QCoro::Task<void> deleteExtra(const QString &token, const QString &extraId);
    QCoro::Task<void> deleteEmployee(const QString &token, const QString &employeeId);
    QCoro::Task<void> deleteVehicleType(const QString &token, const QString &vehicleTypeId);
    // activities: an array of push-form washes.
    QCoro::Task<std::vector<SyncResult>> syncActivities(const QString &token,
                                                        const Json &activities);
    // One page of a place's washes; an element that is not a whole wash is left out of it.
    QCoro::Task<std::vector<PulledActivity>>
    pullActivities(const QString &token, const QString &placeId, std::optional<int> page,
                   std::optional<int> limit, const QString &since);
    // The same page with how many elements the cloud listed, for paging past a refused one.
    QCoro::Task<PulledActivityPage> pullActivityPage(const QString &token, const QString &placeId,
                                                     std::optional<int> page,
                                                     std::optional<int> limit,
                                                     const QString &since);

    // closings: an array of push-form closings (ClosingWire.h), all sent in one request. One
    // result per closing the cloud answered for: its serverId, or skipped (refused: another
    // place, or not a closing). A cloud without closings answers 404 (an ApiError).
    QCoro::Task<std::vector<SyncResult>> pushClosings(const QString &token, const Json &closings);
    // One page of the closings the cloud received for a place at or after `since` (its own
    // receivedAt; empty: every closing), in receive order, at most `limit` (the cloud caps it
    // at 500). Each element is checked; a bad one is left out of the page and told in
    // `refused`. A cloud without closings answers 404 (an ApiError).
    QCoro::Task<PulledClosingPage> pullClosings(const QString &token, const QString &placeId,
                                                const QString &since, std::optional<int> page,
                                                std::optional<int> limit);

    // One path segment holding a server identifier: whatever it contains, it stays one
    // segment of the path it is put in. An empty, "." or ".." id is refused (norvy::Error).
    static QString segment(const QString &id);

private:
    QCoro::Task<Json> request(const QString &path, const QByteArray &method,
                              const std::optional<Json> &body, const QString &token,
                              int inactivityTimeoutMs);
    static PlaceRecord placeOfAnswer(const Json &answer, const QString &placeId);
    QCoro::Task<void> send(const QString &path, const QByteArray &method, const Json &body,
                           const QString &token);

    QNetworkAccessManager &m_network;
    QString m_configuredBaseUrl;
    QString m_defaultBaseUrl;
    int m_inactivityTimeoutMs = kDefaultInactivityTimeoutMs;
    QSet<QNetworkReply *> m_inFlight;
    bool m_closed = false;
};

// The message of an ApiError, from the answer's body and status text.
QString apiErrorMessage(const Json &body, const QString &statusText);

// The body text of an answer: empty or not JSON gives an empty object; nesting deeper than
// any real answer is refused (BadResponseError).
Json parseResponseBody(const QByteArray &text);

} // namespace norvy
