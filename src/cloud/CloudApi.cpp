/*
 * Carries the program's requests to the cloud over HTTP and turns the answers into typed records.
 * Each endpoint method builds a path and a JSON body, awaits the shared request path and hands the
 * parsed answer to a reader. That shared path adds the token, limits the size and the silence of
 * the answer, and turns failures into NetworkError, ApiError or BadResponseError. The set of
 * replies in flight and the closed flag are shared by all requests, so that close() can end them
 * together. Ids and query values must be percent-encoded before they enter a path.
 */
#include "CloudApi.h"

#include "CloudErrors.h"
#include "Francs.h"
#include "WireError.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <utility>

namespace norvy {

namespace {

// The parser reports the outermost value at depth 0, so objects and lists at depths 0 to 64 are
// kept and those from 65 on are dropped.
constexpr int kMaxJsonDepth = 64;
// A request that moves fewer bytes than this (sent and received together) in a whole
// inactivity window counts as silent: a server dripping a byte now and then is no answer.
constexpr qint64 kMinBytesPerWindow = 1024;
const QString kClosedText = QStringLiteral("le programme se ferme");
const QString kTimeoutText = QStringLiteral("le cloud ne répond pas (délai dépassé)");

const QByteArray kGet = QByteArrayLiteral("GET");
const QByteArray kPost = QByteArrayLiteral("POST");
const QByteArray kPatch = QByteArrayLiteral("PATCH");
const QByteArray kDelete = QByteArrayLiteral("DELETE");
// These empty values are named constants because the coroutines take them by reference and may be
// suspended while holding them. kNoBody is for apiRequest(); kNullBody is for send(), which turns
// it into a request without a body.
const QString kNoToken;
const std::optional<Json> kNoBody;
const Json kNullBody;

// The JSON library holds its strings as UTF-8, which is what toStdString() yields.
std::string utf8(const QString &text) {
    return text.toStdString();
}

Json credentials(const QString &phone, const QString &password) {
    return Json{{"phone", utf8(phone)}, {"password", utf8(password)}};
}

Json nameBody(const QString &name) {
    return Json{{"name", utf8(name)}};
}

Json namePriceBody(const QString &name, double price) {
    return Json{{"name", utf8(name)}, {"price", francsJson(price)}};
}

} // namespace

Json parseResponseBody(const QByteArray &text) {
    // An answer without a body, such as a 204, reads as an empty object, so callers that look for
    // members find none instead of failing on a parse error.
    if (text.isEmpty()) {
        return Json::object();
    }
    // What lies deeper than the program reads is left out, as if never sent: the row that
    // held it is then refused on its own by its reader, and the rest of the answer is read.
    qsizetype dropped = 0;
    // Returning false makes the parser leave the value out. Only the opening of an object or a
    // list is tested; plain values always pass.
    const auto depthGuard = [&dropped](int depth, Json::parse_event_t event, Json &) {
        const bool opens =
            event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        if (opens && depth > kMaxJsonDepth) {
            ++dropped;
            return false;
        }
        return true;
    };
    Json parsed;
    try {
        // The last argument lets the parser throw on malformed text. That is caught just below and
        // gives an empty object, so an HTML error page, for instance, still lets request() report
        // its status code.
        parsed = Json::parse(text.begin(), text.end(), depthGuard, true);
    } catch (const Json::exception &) {
        return Json::object();
    }
    if (dropped > 0) {
        // Every answer the program reads is an object: nesting beyond reason anywhere else
        // is no answer at all.
        if (!parsed.is_object()) {
            // Checked only when something was dropped: a plain list nested within the limit is
            // returned as it is.
            throw BadResponseError(QStringLiteral("réponse du cloud trop imbriquée"));
        }
        qWarning().noquote() << "réponse du cloud :" << dropped
                             << "valeur(s) trop imbriquée(s) ignorée(s)";
    }
    // A discarded value is the parser's sign for "no result" and is not passed on; callers get an
    // empty object in its place.
    return parsed.is_discarded() ? Json::object() : parsed;
}

QString apiErrorMessage(const Json &body, const QString &statusText) {
    return WireError::messageOf(body, statusText);
}

CloudApi::CloudApi(QNetworkAccessManager &network, const QString &configuredBaseUrl,
                   const QString &defaultBaseUrl)
    : m_network(network)
    , m_configuredBaseUrl(configuredBaseUrl)
    , m_defaultBaseUrl(defaultBaseUrl) {}

// The configured address wins when it is not blank; otherwise the default is returned untouched.
// Paths start with "/", so one final slash is cut from the configured address to keep it from
// being doubled at the join.
QString CloudApi::apiBaseUrl() const {
    QString base = m_configuredBaseUrl.trimmed();
    if (base.isEmpty()) {
        return m_defaultBaseUrl;
    }
    if (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return base;
}

QString CloudApi::segment(const QString &id) {
    // Everything but unreserved characters is escaped, so "/", "?" and "#" stay inside the
    // segment. "." and ".." cannot be sent as data at all (URLs treat them as moves, escaped
    // or not): such an id is refused before anything is sent.
    if (id.isEmpty() || id == QStringLiteral(".") || id == QStringLiteral("..")) {
        throw Error(
            QStringLiteral("identifiant serveur inutilisable dans une adresse : « %1 »").arg(id));
    }
    // An id such as "a/b" becomes "a%2Fb" and stays one segment of the path.
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

void CloudApi::close() {
    // The flag is set before the aborts because the requests they resume read it to report Closed
    // and not a timeout. The loop runs over a copy, since each resumed request removes its reply
    // from m_inFlight.
    m_closed = true;
    const QSet<QNetworkReply *> replies = m_inFlight; // abort() resumes their waits at once
    for (QNetworkReply *reply : replies) {
        reply->abort();
    }
}

// The usual entry for endpoints, with the common inactivity window; logout() calls request()
// itself to pass a shorter one.
QCoro::Task<Json> CloudApi::apiRequest(const QString &path, const QByteArray &method,
                                       const std::optional<Json> &body, const QString &token) {
    co_return co_await request(path, method, body, token, m_inactivityTimeoutMs);
}

// The arguments are references and are used only before the wait, while the request is built. Keep
// it so: nothing after the co_await should read them unless they are copied first.
QCoro::Task<Json> CloudApi::request(const QString &path, const QByteArray &method,
                                    const std::optional<Json> &body, const QString &token,
                                    int inactivityTimeoutMs) {
    // Once close() has run, no new request is opened.
    if (m_closed) {
        throw NetworkError(kClosedText, NetworkError::Closed);
    }
    // Strict mode does not repair badly encoded text, so the path must arrive already escaped, by
    // segment() for ids and by queryPair() for query values.
    QNetworkRequest request(QUrl(apiBaseUrl() + path, QUrl::StrictMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // Without a token no Authorization header is sent at all; registering and logging in work this
    // way.
    if (!token.isEmpty()) {
        request.setRawHeader(QByteArrayLiteral("Authorization"), "Bearer " + token.toUtf8());
    }
    // Keeps this request off HTTP/2, which Qt 6 may otherwise negotiate.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    // A missing body gives an empty payload, whereas an empty JSON object is sent as the two
    // characters "{}".
    const QByteArray payload = body ? QByteArray::fromStdString(body->dump()) : QByteArray();
    // The coroutine can be resumed from one of the reply's own signals, so the reply is released
    // with deleteLater(): deleting it there directly would destroy an object that is still
    // emitting.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        m_network.sendCustomRequest(request, method, payload),
        [](QNetworkReply *r) { r->deleteLater(); });

    // A hostile or broken server must not fill the memory: stop reading past the limit.
    auto tooLarge = std::make_shared<bool>(false);
    // The reply is also the context of the connections below, so they end with it. It can outlive
    // this coroutine's frame until the event loop deletes it, which is why the handlers share
    // their flags and counters through shared pointers and not through references to locals.
    QNetworkReply *raw = reply.get();
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw,
                     [tooLarge, raw](qint64 received, qint64 total) {
                         // The announced total is tested as well, so an answer that declares too
                         // large a size is stopped before it has all arrived. An unknown total is
                         // reported as -1 and never trips the test.
                         if (received > kMaxResponseBytes || total > kMaxResponseBytes) {
                             *tooLarge = true;
                             raw->abort();
                         }
                     });

    // Qt's transfer timeout restarts at every byte, so a server sending one byte now and then
    // would hold the request forever. The window restarts only once enough has moved since
    // the last restart: silence or a drip ends the request one window after real progress.
    auto timedOut = std::make_shared<bool>(false);
    // The timer is a child of the reply and is destroyed with it, on the error paths too.
    auto *window = new QTimer(raw);
    window->setSingleShot(true);
    QObject::connect(window, &QTimer::timeout, raw, [timedOut, raw] {
        *timedOut = true;
        raw->abort();
    });
    // Both numbers are running totals, not increments: each signal overwrites its half, and their
    // sum is the traffic of the whole request so far.
    auto moved = std::make_shared<std::pair<qint64, qint64>>(0, 0); // sent, received
    auto markedAt = std::make_shared<qint64>(0);
    auto progress = [moved, markedAt, window] {
        const qint64 total = moved->first + moved->second;
        // From a mark of 0, 600 bytes sent do not restart the window; 500 more received make 1100,
        // which passes 1024, so the window restarts and the mark becomes 1100. The next restart
        // needs a total of 2124.
        if (total - *markedAt >= kMinBytesPerWindow) {
            *markedAt = total;
            // Started without an argument, the timer reuses the interval given at the first start
            // below.
            window->start();
        }
    };
    QObject::connect(raw, &QNetworkReply::uploadProgress, raw,
                     [moved, progress](qint64 sent, qint64) {
                         moved->first = sent;
                         progress();
                     });
    // Read as data arrives (downloadProgress is throttled): what is buffered, not yet read.
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [moved, progress, raw] {
        // Nothing is read from the reply until it has finished, so the buffered amount equals all
        // that was received. Reading earlier would make this total shrink and could let the window
        // run out on a live transfer.
        moved->second = raw->bytesAvailable();
        progress();
    });
    // The first window covers the connection and the wait for the first bytes as well.
    window->start(inactivityTimeoutMs);

    // Registered just before the wait and removed right after it, so close() aborts only replies
    // that a coroutine is still waiting for.
    m_inFlight.insert(raw);
    co_await qCoro(raw).waitForFinished();
    // Stopped at once, so that a window running out after the end can no longer set the timeout
    // flag.
    window->stop();
    m_inFlight.remove(raw);
    // Tested before the other causes: an abort from close() must be reported as Closed.
    if (m_closed) {
        throw NetworkError(kClosedText, NetworkError::Closed);
    }

    // The two flags are read before the reply's own error, because an abort made here shows there
    // only as a cancelled operation, which does not tell size from silence.
    if (*tooLarge) {
        throw NetworkError(QStringLiteral("réponse du cloud trop volumineuse"),
                           NetworkError::TooLarge);
    }
    if (*timedOut) {
        throw NetworkError(kTimeoutText, NetworkError::TimedOut);
    }
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status code means that no HTTP answer came. A cancellation that none of the flags
    // explains is reported as a timeout; other failures keep Qt's error text.
    if (!status.isValid()) {
        if (raw->error() == QNetworkReply::OperationCanceledError) {
            throw NetworkError(kTimeoutText, NetworkError::TimedOut);
        }
        throw NetworkError(raw->errorString());
    }
    // Parsed before the status is judged, because an error answer's body supplies the message and
    // the details of the ApiError.
    const Json parsed = parseResponseBody(raw->readAll());
    const int code = status.toInt();
    // Any status outside 200 to 299 becomes an ApiError that keeps its code. Callers depend on
    // that code: ClosingSync reads 404 as a cloud without closings, and 401 or 403 as a refused
    // token.
    if (code < 200 || code > 299) {
        const QString statusText =
            raw->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        throw ApiError(code, apiErrorMessage(parsed, statusText), parsed);
    }
    co_return parsed;
}

// For changes and deletions whose answer is not read: success is the absence of an exception.
QCoro::Task<void> CloudApi::send(const QString &path, const QByteArray &method, const Json &body,
                                 const QString &token) {
    // A null body stands for "no body", so the deletions send no payload rather than the JSON text
    // "null".
    const std::optional<Json> content = body.is_null() ? std::nullopt : std::optional<Json>(body);
    co_await apiRequest(path, method, content, token);
}

QCoro::Task<AuthResult> CloudApi::registerOwner(const QString &phone, const QString &password) {
    // The path and the body are named locals here and in the methods below: apiRequest() takes
    // them by reference, and locals of this frame live until the awaited request is done.
    const QString path = QStringLiteral("/auth/register");
    const std::optional<Json> content = credentials(phone, password);
    const Json answer = co_await apiRequest(path, kPost, content, kNoToken);
    co_return readAuthResult(answer);
}

QCoro::Task<AuthResult> CloudApi::login(const QString &phone, const QString &password) {
    const QString path = QStringLiteral("/auth/login");
    const std::optional<Json> content = credentials(phone, password);
    const Json answer = co_await apiRequest(path, kPost, content, kNoToken);
    co_return readAuthResult(answer);
}

QCoro::Task<PlaceLinkPayload> CloudApi::linkPlace(const QString &code, const QString &placeToken,
                                                  const QString &tillName) {
    const QString path = QStringLiteral("/places/link");
    Json body{{"code", utf8(code)}};
    // A blank till name is left out of the body altogether; otherwise it is sent trimmed.
    if (!tillName.trimmed().isEmpty()) {
        body["tillName"] = utf8(tillName.trimmed());
    }
    const std::optional<Json> content = body;
    const Json answer = co_await apiRequest(path, kPost, content, placeToken);
    co_return readPlaceLinkPayload(answer);
}

QCoro::Task<PlaceLinkPayload> CloudApi::currentPlace(const QString &placeToken) {
    const QString path = QStringLiteral("/places/current");
    const Json answer = co_await apiRequest(path, kGet, kNoBody, placeToken);
    co_return readPlaceLinkPayload(answer);
}

// Waits for the smaller of the usual window and kLogoutWaitMs, so a slow cloud does not hold up a
// logout for the full usual time.
QCoro::Task<void> CloudApi::logout(const QString &token) {
    const QString path = QStringLiteral("/auth/logout");
    // Nothing is sent or received to speak of: the inactivity window is the whole wait.
    co_await request(path, kPost, kNoBody, token, qMin(m_inactivityTimeoutMs, kLogoutWaitMs));
}

QCoro::Task<BootstrapPayload> CloudApi::bootstrap(const QString &token) {
    const QString path = QStringLiteral("/owner/bootstrap");
    const Json answer = co_await apiRequest(path, kGet, kNoBody, token);
    co_return readBootstrapPayload(answer);
}

QCoro::Task<QString> CloudApi::createCompany(const QString &token, const QString &name) {
    const QString path = QStringLiteral("/owner/companies");
    const std::optional<Json> content = nameBody(name);
    const Json answer = co_await apiRequest(path, kPost, content, token);
    co_return readCreatedId(answer);
}

QCoro::Task<PlaceRecord> CloudApi::createPlace(const QString &token, const QString &companyId,
                                               const QString &name) {
    // segment() throws on an unusable id, so a bad one ends the call here, before any request is
    // made.
    const QString path = QStringLiteral("/owner/companies/%1/places").arg(segment(companyId));
    const Json body = nameBody(name);
    const std::optional<Json> content = body;
    const Json answer = co_await apiRequest(path, kPost, content, token);
    co_return readPlaceRecord(answer);
}

QCoro::Task<PlaceRecord> CloudApi::updatePlace(const QString &token, const QString &placeId,
                                               const QString &name) {
    const QString path = QStringLiteral("/owner/places/%1").arg(segment(placeId));
    const Json body = nameBody(name);
    const std::optional<Json> content = body;
    const Json answer = co_await apiRequest(path, kPatch, content, token);
    // The answer is read together with the id that was asked for, which goes into the record
    // whatever id the answer may carry.
    co_return placeOfAnswer(answer, placeId);
}

QCoro::Task<PlaceRecord> CloudApi::renewPlaceCode(const QString &token, const QString &placeId) {
    const QString path = QStringLiteral("/owner/places/%1/code").arg(segment(placeId));
    // This POST carries an empty object as its body, unlike the calls that pass kNoBody and send
    // no payload.
    const std::optional<Json> content = Json::object();
    const Json answer = co_await apiRequest(path, kPost, content, token);
    co_return placeOfAnswer(answer, placeId);
}

QCoro::Task<std::vector<LinkedComputer>> CloudApi::linkedComputers(const QString &token,
                                                                   const QString &placeId) {
    const QString path = QStringLiteral("/owner/places/%1/computers").arg(segment(placeId));
    const Json answer = co_await apiRequest(path, kGet, kNoBody, token);
    co_return readLinkedComputers(answer);
}

QCoro::Task<void> CloudApi::withdrawComputer(const QString &token, const QString &placeId,
                                             const QString &computerId) {
    // Both ids are filled in by one arg() call on purpose. Chained calls would search the first id
    // too, and an escaped "/" in it reads "%2F", whose "%2" would be taken for the second
    // placeholder.
    const QString path =
        QStringLiteral("/owner/places/%1/computers/%2").arg(segment(placeId), segment(computerId));
    co_await apiRequest(path, kDelete, kNoBody, token);
}

PlaceRecord CloudApi::placeOfAnswer(const Json &answer, const QString &placeId) {
    // Only name and code are read; the id is the one asked for. Both are stored over the
    // local ones: an answer without a name (cut, or not the place) must not blank the place,
    // and only a code left out, not one of the wrong type, is stored as empty.
    const auto bad = [] {
        return BadResponseError(QStringLiteral("réponse du cloud inattendue : lieu"));
    };
    if (!answer.is_object()) {
        throw bad();
    }
    const auto saved = answer.find("name");
    // The order of the tests matters: the text is read only once the member is known to exist and
    // to be a string, since get() throws on another type.
    if (saved == answer.end() || !saved->is_string() || saved->get<std::string>().empty()) {
        throw bad();
    }
    const auto code = answer.find("code");
    if (code != answer.end() && !code->is_string() && !code->is_null()) {
        throw bad();
    }
    PlaceRecord place;
    place.id = placeId;
    place.name = QString::fromStdString(saved->get<std::string>());
    // A null code counts like a missing one. For {"name":"Nord"} the record gets the name Nord and
    // an empty code, while a code sent as the number 12 has already been refused above.
    place.code = code != answer.end() && code->is_string()
                     ? QString::fromStdString(code->get<std::string>())
                     : QStringLiteral("");
    return place;
}

QCoro::Task<ServiceRecord> CloudApi::createService(const QString &token, const QString &placeId,
                                                   const QString &name, double price,
                                                   const std::optional<Json> &vehiclePrices,
                                                   const std::optional<Json> &commissionOptions) {
    const QString path = QStringLiteral("/owner/places/%1/services").arg(segment(placeId));
    Json body = namePriceBody(name, price);
    // An absent optional leaves its member out of the request, so "not given" is distinct from an
    // empty list. updateService() differs: it sends both members every time.
    if (vehiclePrices) {
        body["vehiclePrices"] = *vehiclePrices;
    }
    if (commissionOptions) {
        body["commissionOptions"] = *commissionOptions;
    }
    const std::optional<Json> content = body;
    const Json answer = co_await apiRequest(path, kPost, content, token);
    co_return readServiceRecord(answer);
}

QCoro::Task<ExtraRecord> CloudApi::createExtra(const QString &token, const QString &placeId,
                                               const QString &name, double price) {
    const QString path = QStringLiteral("/owner/places/%1/extras").arg(segment(placeId));
    const Json body = namePriceBody(name, price);
    const std::optional<Json> content = body;
    const Json answer = co_await apiRequest(path, kPost, content, token);
    co_return readExtraRecord(answer);
}

QCoro::Task<NamedRecord> CloudApi::createEmployee(const QString &token, const QString &placeId,
                                                  const QString &name) {
    const QString path = QStringLiteral("/owner/places/%1/employees").arg(segment(placeId));
    const Json body = nameBody(name);
    const std::optional<Json> content = body;
    const Json answer = co_await apiRequest(path, kPost, content, token);
    co_return readNamedRecord(answer);
}

QCoro::Task<NamedRecord> CloudApi::createVehicleType(const QString &token, const QString &placeId,
                                                     const QString &name) {
    const QString path = QStringLiteral("/owner/places/%1/vehicle-types").arg(segment(placeId));
    const Json body = nameBody(name);
    const std::optional<Json> content = body;
    const Json answer = co_await apiRequest(path, kPost, content, token);
    co_return readNamedRecord(answer);
}

QCoro::Task<void> CloudApi::updateService(const QString &token, const QString &serviceId,
                                          const QString &name, double price,
                                          const Json &vehiclePrices,
                                          const Json &commissionOptions) {
    Json body = namePriceBody(name, price);
    // Null is sent as an empty list, so the cloud receives a list for both members whenever the
    // caller holds no value.
    body["vehiclePrices"] = vehiclePrices.is_null() ? Json::array() : vehiclePrices;
    body["commissionOptions"] = commissionOptions.is_null() ? Json::array() : commissionOptions;
    const QString path = QStringLiteral("/owner/services/%1").arg(segment(serviceId));
    co_await send(path, kPatch, body, token);
}

QCoro::Task<void> CloudApi::updateExtra(const QString &token, const QString &extraId,
                                        const QString &name, double price) {
    const QString path = QStringLiteral("/owner/extras/%1").arg(segment(extraId));
    const Json body = namePriceBody(name, price);
    co_await send(path, kPatch, body, token);
}

QCoro::Task<void> CloudApi::updateEmployee(const QString &token, const QString &employeeId,
                                           const QString &name) {
    const QString path = QStringLiteral("/owner/employees/%1").arg(segment(employeeId));
    const Json body = nameBody(name);
    co_await send(path, kPatch, body, token);
}

QCoro::Task<void> CloudApi::updateVehicleType(const QString &token, const QString &vehicleTypeId,
                                              const QString &name) {
    const QString path = QStringLiteral("/owner/vehicle-types/%1").arg(segment(vehicleTypeId));
    const Json body = nameBody(name);
    co_await send(path, kPatch, body, token);
}

QCoro::Task<void> CloudApi::deleteService(const QString &token, const QString &serviceId) {
    const QString path = QStringLiteral("/owner/services/%1").arg(segment(serviceId));
    co_await send(path, kDelete, kNullBody, token);
}

QCoro::Task<void> CloudApi::deleteExtra(const QString &token, const QString &extraId) {
    const QString path = QStringLiteral("/owner/extras/%1").arg(segment(extraId));
    co_await send(path, kDelete, kNullBody, token);
}

QCoro::Task<void> CloudApi::deleteEmployee(const QString &token, const QString &employeeId) {
    const QString path = QStringLiteral("/owner/employees/%1").arg(segment(employeeId));
    co_await send(path, kDelete, kNullBody, token);
}

QCoro::Task<void> CloudApi::deleteVehicleType(const QString &token, const QString &vehicleTypeId) {
    const QString path = QStringLiteral("/owner/vehicle-types/%1").arg(segment(vehicleTypeId));
    co_await send(path, kDelete, kNullBody, token);
}

QCoro::Task<std::vector<SyncResult>> CloudApi::syncActivities(const QString &token,
                                                              const Json &activities) {
    const QString path = QStringLiteral("/sync/activities");
    // The inner braces are one pair whose first item is a string, which the JSON library reads as
    // an object: the list travels under the "activities" member.
    const std::optional<Json> content = Json{{"activities", activities}};
    const Json answer = co_await apiRequest(path, kPost, content, token);
    co_return readSyncResults(answer);
}

namespace {

// name=value, form-encoded: every character that could end or split a value is escaped.
QString queryPair(const char *name, const QString &value) {
    // The value's own "&", "=" and "+" are escaped: a stamp ending in "+02:00" is sent as
    // "%2B02%3A00", where a bare plus could be read as a space.
    return QLatin1String(name) + QLatin1Char('=') +
           QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

QCoro::Task<std::vector<PulledActivity>>
CloudApi::pullActivities(const QString &token, const QString &placeId, std::optional<int> page,
                         std::optional<int> limit, const QString &since) {
    // The same request as for a page, for callers that need only the washes; whatever else the
    // page reader reports is dropped here.
    PulledActivityPage read = co_await pullActivityPage(token, placeId, page, limit, since);
    co_return std::move(read.activities);
}

QCoro::Task<PulledActivityPage>
CloudApi::pullActivityPage(const QString &token, const QString &placeId, std::optional<int> page,
                           std::optional<int> limit, const QString &since) {
    // In this order.
    const auto pair = queryPair;
    QStringList pairs;
    pairs << pair("placeId", placeId);
    // Page and limit are sent only when given, and an empty "since" is left out rather than sent
    // as an empty value.
    if (page) {
        pairs << pair("page", QString::number(*page));
    }
    if (limit) {
        pairs << pair("limit", QString::number(*limit));
    }
    if (!since.isEmpty()) {
        pairs << pair("since", since);
    }
    const QString path = QStringLiteral("/sync/activities?") + pairs.join(QLatin1Char('&'));
    const Json answer = co_await apiRequest(path, kGet, kNoBody, token);
    co_return readPulledActivityPage(answer);
}

QCoro::Task<std::vector<SyncResult>> CloudApi::pushClosings(const QString &token,
                                                            const Json &closings) {
    const QString path = QStringLiteral("/sync/closings");
    const std::optional<Json> content = Json{{"closings", closings}};
    const Json answer = co_await apiRequest(path, kPost, content, token);
    // Closings are answered in the same form as washes, so both pushes share one reader. Matching
    // the results to the rows that were sent is left to the caller.
    co_return readSyncResults(answer);
}

QCoro::Task<PulledClosingPage> CloudApi::pullClosings(const QString &token, const QString &placeId,
                                                      const QString &since, std::optional<int> page,
                                                      std::optional<int> limit) {
    // Copied before the first suspension: the caller's arguments may be temporaries.
    const QString placeCopy = placeId;
    QStringList pairs;
    pairs << queryPair("placeId", placeId);
    // An empty mark, as on a place's first pull, means no "since" parameter at all.
    if (!since.isEmpty()) {
        pairs << queryPair("since", since);
    }
    if (page) {
        pairs << queryPair("page", QString::number(*page));
    }
    if (limit) {
        pairs << queryPair("limit", QString::number(*limit));
    }
    const QString path = QStringLiteral("/sync/closings?") + pairs.join(QLatin1Char('&'));
    const Json answer = co_await apiRequest(path, kGet, kNoBody, token);
    // The place id is needed again after the wait, since the reader refuses each closing that
    // names another place. It must be the unescaped id, as it is compared with the text in the
    // answer.
    co_return readPulledClosingPage(answer, placeCopy);
}

} // namespace norvy
