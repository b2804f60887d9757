/*
 * Takes an HTTP request from the event loop to a worker thread and brings its answer back.
 * handleRequest copies the request's parts and starts a pool task; there answer decodes the path,
 * the JSON body and the bearer token, and route picks the handler, which checks rights before it
 * reads or changes storage. The handler's Reply returns through a queued call to the event loop,
 * which writes it to the socket and logs one line. Handlers reach the database through store(),
 * which gives each thread its own connection, so they keep no state of their own between requests.
 */
#include "DevCloudServer.h"

#include "ClosingWireForm.h"
#include "JsonText.h"
#include "SyncResult.h"
#include "WashWire.h"
#include "WireError.h"
#include "WireLimits.h"

#include <QElapsedTimer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <cstdio>

namespace norvy::devcloud {

namespace {

using Reply = DevCloudServer::Reply;

// The refusals a person can meet are in French: the program shows their text unchanged. The
// texts it reads as protocol (WireError) stay as they are.
Reply error(int status, const QString &message) {
    return {status, WireError::body(message)};
}
Reply invalidToken() {
    return error(401, QString::fromLatin1(WireError::kInvalidToken));
}
Reply forbidden() {
    return error(403, QStringLiteral("Accès refusé"));
}
Reply notFound() {
    return error(404, QStringLiteral("Introuvable"));
}

// fieldErrors maps a field's name to an array of messages, as in {"name": ["Required"]}; several
// fields can be refused in one answer.
Reply validation(const Json &fieldErrors) {
    return {400, WireError::validation(fieldErrors)};
}

// A missing member and one of another type both read as the empty string: {"name": 5} gives ""
// just as {} does. Callers therefore need a single emptiness or length check.
QString textOf(const Json &body, const char *key) {
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                               : QString();
}

// The JSON library holds strings as UTF-8 and its dump() throws on malformed bytes, so Qt text is
// converted here before it enters a Json value.
std::string utf8(const QString &text) {
    return text.toStdString();
}

// The clientLocalId a pushed element names, for the answer about it; empty when it names none.
QString idOf(const Json &element) {
    // An element may be a bare number or string, since a pushed list is not checked before its
    // elements are read; that gives an empty id instead of a member lookup.
    return element.is_object() ? jsonIdText(jsonMember(element, "clientLocalId")) : QString();
}

// A name that is a non-blank string; its trimmed form.
std::optional<QString> validName(const Json &body) {
    // Trimmed before the test, so "   " is refused, and the trimmed form is what callers store and
    // send back: " Lavage " becomes "Lavage".
    const QString name = textOf(body, "name").trimmed();
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return name;
}

// The member must be present and a JSON number: 0 and 12.5 pass, while -1 and the string "12" do
// not. Callers ask this only for the tables whose items carry a price.
bool validPrice(const Json &body) {
    const auto it = body.find("price");
    return it != body.end() && it->is_number() && it->get<double>() >= 0;
}

// Absent, null and an array are accepted; an object, a string or a number is not. listText relies
// on this check having been made first, because it writes out whatever it finds.
bool optionalList(const Json &body, const char *key) {
    const auto it = body.find(key);
    return it == body.end() || it->is_null() || it->is_array();
}

// Gives the list as JSON text, with absent and null both written as "[]", so storage receives an
// array in either case.
QString listText(const Json &body, const char *key) {
    const auto it = body.find(key);
    return QString::fromStdString(it == body.end() || it->is_null() ? "[]" : it->dump());
}

// Expects a body that has passed the callers' checks and a name from validName. The price travels
// as JSON text, 12.5 as "12.5", and an empty string stands for no price given.
CloudStorage::ItemFields itemFields(const Json &body, const QString &name) {
    CloudStorage::ItemFields fields;
    fields.name = name;
    const auto price = body.find("price");
    fields.price = price == body.end() ? QString() : QString::fromStdString(price->dump());
    fields.vehiclePrices = listText(body, "vehiclePrices");
    fields.commissionOptions = listText(body, "commissionOptions");
    return fields;
}

// The table behind a route name; nothing outside this list ever reaches SQL.
QString tableOf(const QString &routeName) {
    // An empty result means "not an item table", which route() tests before it calls a handler.
    // The table names differ from the route words in one case: vehicle-types becomes
    // vehicle_types.
    if (routeName == QStringLiteral("services"))
        return QStringLiteral("services");
    if (routeName == QStringLiteral("extras"))
        return QStringLiteral("extras");
    if (routeName == QStringLiteral("employees"))
        return QStringLiteral("employees");
    if (routeName == QStringLiteral("vehicle-types"))
        return QStringLiteral("vehicle_types");
    return {};
}

// The page and limit of a pull: pages from 0, at most the page cap (the cap when not given).
std::pair<int, int> pageAndLimit(const QUrlQuery &items) {
    // toInt() gives 0 for missing or unreadable text, so page=abc and page=-3 both read as the
    // first page.
    const int page = qMax(0, items.queryItemValue(QStringLiteral("page")).toInt());
    const int limit = items.queryItemValue(QStringLiteral("limit")).toInt();
    // A limit of 0 or less, which includes missing or unreadable text, becomes the cap; a larger
    // one than the cap is cut to it, and one in between is kept.
    return {page, limit <= 0 ? WireLimits::kMaxPageSize : qMin(limit, WireLimits::kMaxPageSize)};
}

// Joins rows that are each a complete JSON value: two rows a and b under "activities" give
// {"activities":[a,b]}, and no rows give {"activities":[]}. The member name is written without
// escaping, so it must be a plain word.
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

// The route a path matched, with every segment that is not one of the routes' own words
// written {id}: a journal line never carries an identifier, a phone number or a token.
QByteArray routePattern(const QString &encodedPath) {
    // A new route's fixed words have to be added here, or the journal shows them as {id}.
    static const QSet<QString> words = {
        QStringLiteral("auth"),          QStringLiteral("register"),  QStringLiteral("login"),
        QStringLiteral("places"),        QStringLiteral("link"),      QStringLiteral("sync"),
        QStringLiteral("activities"),    QStringLiteral("closings"),  QStringLiteral("owner"),
        QStringLiteral("bootstrap"),     QStringLiteral("companies"), QStringLiteral("code"),
        QStringLiteral("services"),      QStringLiteral("extras"),    QStringLiteral("employees"),
        QStringLiteral("vehicle-types"), QStringLiteral("healthz"),   QStringLiteral("readyz")};
    const QStringList parts = encodedPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The longest route has four segments. A longer path matches none, and cutting it short keeps
    // a journal line from growing with what the client sends.
    if (parts.size() > 5) {
        return QByteArrayLiteral("/…");
    }
    QByteArray pattern;
    for (const QString &part : parts) {
        pattern += '/';
        // For example /owner/places/42/code is logged as /owner/places/{id}/code. The comparison
        // is made on the encoded segment, so a word written with percent escapes also shows as
        // {id}.
        pattern += words.contains(part) ? part.toLatin1() : QByteArrayLiteral("{id}");
    }
    return pattern.isEmpty() ? QByteArrayLiteral("/") : pattern;
}

} // namespace

DevCloudServer::DevCloudServer(const QString &databaseUrl)
    : m_databaseUrl(databaseUrl) {
    // Opened here, on the constructing thread, so that a database that cannot be opened or
    // brought up to date stops the start; the workers open their own as they first need one.
    m_stores.emplace(QThread::currentThread(), CloudStorage::open(databaseUrl));
    // A worker keeps its thread, and so its connection, for the server's life.
    m_workers.setExpiryTimeout(-1);
    // idealThreadCount() can be 1; with two workers, one long request still leaves another to
    // answer the rest.
    m_workers.setMaxThreadCount(qMax(2, QThread::idealThreadCount()));
}

// Answers still queued for the event loop at this point are dropped by Qt along with this object,
// so a stop that must deliver them has to wait on hasWorkInFlight() first.
DevCloudServer::~DevCloudServer() {
    // The connections go only once no worker can be using one.
    m_workers.waitForDone();
    const QMutexLocker lock(&m_storesLock);
    m_stores.clear();
}

void DevCloudServer::setWorkerCount(int workers) {
    m_workers.setMaxThreadCount(qMax(2, workers));
}

// The reference stays valid after the lock is released: a std::map does not move its entries when
// others are added, and entries are removed only in the destructor. Two threads cannot insert the
// same key, since each uses its own thread as the key. A failure to open throws to the caller and
// leaves no entry, so the next call tries again.
CloudStorage &DevCloudServer::store() {
    QThread *const thread = QThread::currentThread();
    {
        const QMutexLocker lock(&m_storesLock);
        if (const auto it = m_stores.find(thread); it != m_stores.end()) {
            return *it->second;
        }
    }
    // Opened outside the lock: a PostgreSQL connection takes a round trip or more, and
    // another worker opening its own must not wait for it.
    std::unique_ptr<CloudStorage> opened = CloudStorage::open(m_databaseUrl, false);
    const QMutexLocker lock(&m_storesLock);
    return *m_stores.emplace(thread, std::move(opened)).first->second;
}

bool DevCloudServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) {
    static const QHash<QHttpServerRequest::Method, QByteArray> methods = {
        {QHttpServerRequest::Method::Get, "GET"},
        {QHttpServerRequest::Method::Post, "POST"},
        {QHttpServerRequest::Method::Patch, "PATCH"},
        {QHttpServerRequest::Method::Delete, "DELETE"},
        {QHttpServerRequest::Method::Put, "PUT"}};
    // Started before the request is queued, so the logged time includes the wait for a free
    // worker.
    QElapsedTimer clock;
    clock.start();
    // Everything the worker needs is copied here: the request object belongs to the
    // connection and is read again for the connection's next request.
    const QByteArray method = methods.value(request.method(), QByteArrayLiteral("OTHER"));
    // Kept encoded because answer() must split on "/" before it decodes: "%2F" inside an
    // identifier would otherwise become a separator.
    const QString path = request.url().path(QUrl::FullyEncoded);
    const QString query = request.url().query(QUrl::FullyEncoded);
    const QByteArray authorization = request.value("Authorization");
    const QByteArray body = request.body();

    // Liveness is the event loop's own: answered here, even while every worker is busy.
    if (method == "GET" && path == QStringLiteral("/healthz")) {
        send(request, socket, Reply{200, Json{{"status", "ok"}}}, method, path, clock);
        return true;
    }

    // Counted before the task is queued, so hasWorkInFlight() also sees a request that is still
    // waiting for a worker.
    ++m_inFlight;
    // The guarded pointer becomes null when the socket is destroyed. The plain request pointer
    // beside it has no such guard, so it must be used only after this one has been tested, and on
    // the event loop.
    const QPointer<QTcpSocket> connection(socket);
    const QHttpServerRequest *const asked = &request;
    m_workers.start([=, this] {
        Reply reply;
        try {
            // An exception has to become a Reply here: if it left the task, the queued call below
            // would not run, the client would get no answer and m_inFlight would not come down
            // again.
            reply = answer(method, path, query, authorization, body);
        } catch (const std::exception &e) {
            // The engine's message names no value: statements are parameterized.
            std::fprintf(stderr, "norvy-cloud: internal error: %s\n", e.what());
            reply = error(500, QStringLiteral("Erreur interne du serveur"));
        }
        // Sockets are the event loop's: the answer is written there.
        QMetaObject::invokeMethod(
            this,
            [=, this, reply = std::move(reply)] {
                // Lowered even when the client has gone, or a graceful stop would wait for it
                // without end. Both the increment and this run on the event loop's thread, which
                // is why a plain int is enough.
                --m_inFlight;
                // A client gone meanwhile took its connection, and the request with it.
                if (connection) {
                    send(*asked, connection, reply, method, path, clock);
                }
            },
            Qt::QueuedConnection);
    });
    // True tells the base class that the request is taken, although the answer is written later;
    // false would send it to missingHandler.
    return true;
}

// Must run on the event loop's thread, as it writes to the socket.
void DevCloudServer::send(const QHttpServerRequest &request, QTcpSocket *socket, const Reply &reply,
                          const QByteArray &method, const QString &path,
                          const QElapsedTimer &clock) {
    QHttpServerResponder responder = makeResponder(request, socket);
    const auto status = static_cast<QHttpServerResponder::StatusCode>(reply.status);
    // Tested before the null body: a Reply with text leaves its body null, and the other order
    // would send such a pull without its content. A null body with no text, as after a deletion,
    // sends the status alone.
    if (!reply.text.isEmpty()) {
        responder.write(reply.text, QByteArrayLiteral("application/json"), status);
    } else if (reply.body.is_null()) {
        responder.write(status);
    } else {
        responder.write(QByteArray::fromStdString(reply.body.dump()),
                        QByteArrayLiteral("application/json"), status);
    }
    writeJournalLine(method, path, reply.status, clock.elapsed());
}

void DevCloudServer::writeJournalLine(const QByteArray &method, const QString &encodedPath,
                                      int status, qint64 milliseconds) {
    // Short and random: enough to find one request's lines, nothing to guess a caller by.
    const QByteArray id =
        QByteArray::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, '0');
    // A line reads like "req=0a1b2c3d GET /sync/activities 200 12ms". The query string is left
    // out, since it can carry a placeId.
    std::fprintf(stderr, "req=%s %s %s %d %lldms\n", id.constData(), method.constData(),
                 routePattern(encodedPath).constData(), status,
                 static_cast<long long>(milliseconds));
    std::fflush(stderr);
}

void DevCloudServer::stopAccepting() {
    for (QTcpServer *server : servers()) {
        server->close();
    }
}

// Two sources are joined: the counter covers a request from its hand-over until its answer comes
// back to the event loop, and the sockets cover what lies before and after. Both belong to the
// event loop's thread, so this is to be called there.
bool DevCloudServer::hasWorkInFlight() const {
    if (m_inFlight > 0) {
        return true;
    }
    // Accepted connections are children of the server that took them. The request parser
    // reads each request in a socket transaction, committed once the request is whole.
    for (const QTcpServer *server : servers()) {
        for (const QTcpSocket *socket : server->findChildren<QTcpSocket *>()) {
            // An open transaction is a request partly read, available bytes are input not yet
            // taken, and bytes to write are an answer still in Qt's buffer. An idle kept-alive
            // connection has none of these and does not hold up a stop.
            if (socket->state() == QAbstractSocket::ConnectedState &&
                (socket->isTransactionStarted() || socket->bytesAvailable() > 0 ||
                 socket->bytesToWrite() > 0)) {
                return true;
            }
        }
    }
    return false;
}

// Gives the same JSON 404 as route(), but writes it directly, without a worker and without a
// journal line.
void DevCloudServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) {
    makeResponder(request, socket)
        .write(QByteArray::fromStdString(notFound().body.dump()),
               QByteArrayLiteral("application/json"), QHttpServerResponder::StatusCode::NotFound);
}

// The checks run from cheap to costly: size, path, JSON, then the token lookup in the database. A
// body that is too large or unreadable is therefore refused with 413 or 400 before the route or
// the caller is considered.
Reply DevCloudServer::answer(const QByteArray &method, const QString &encodedPath,
                             const QString &query, const QByteArray &authorization,
                             const QByteArray &body) {
    if (body.size() > kMaxBodyBytes) {
        return error(413, QStringLiteral("Requête trop volumineuse"));
    }
    // Split first, decode each segment after: an encoded "/" never makes a new segment.
    QStringList path;
    // "/owner/places/a%2Fb" gives owner, places and "a/b". Empty parts are skipped, so a doubled
    // or trailing slash does not change the route.
    for (const QString &part : encodedPath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path << QUrl::fromPercentEncoding(part.toUtf8());
    }
    Json json = Json::object();
    // A blank body counts as {}, which lets requests that need no data, such as renewing a place's
    // code, come without one.
    if (!body.trimmed().isEmpty()) {
        // The last argument turns exceptions off: bad text gives a discarded value to test. An
        // array or a number at the top is refused too, so handlers can look members up in body
        // without checking its type.
        json = Json::parse(body.begin(), body.end(), nullptr, false);
        if (json.is_discarded() || !json.is_object()) {
            return error(400, QStringLiteral("Requête illisible : un objet JSON est attendu"));
        }
    }
    // Stays with an empty kind when the header is missing, has another scheme or holds an unknown
    // token. That is not refused here, because the public routes, login among them, must work
    // whatever token comes along; route() refuses it where a caller is needed.
    Caller caller;
    if (authorization.startsWith("Bearer ")) {
        const QString token = QString::fromUtf8(authorization.mid(7)).trimmed();
        if (const auto owner = store().findToken(token)) {
            caller = {owner->kind, owner->userId, owner->placeId};
        }
    }
    return route(method, path, query, caller, json);
}

// The order of the tests sets the answer: public routes first, then 404 for a path outside the
// known groups, 401 without a valid token, and 403 for a place token under /owner. A new route
// outside these groups must be added to the known test, or it ends in 404 before its own branch.
Reply DevCloudServer::route(const QByteArray &method, const QStringList &p, const QString &query,
                            const Caller &caller, const Json &body) {
    const qsizetype n = p.size();
    // handleRequest answers the exact path itself; this serves direct calls of answer() and
    // spellings such as "/healthz/".
    if (method == "GET" && n == 1 && p[0] == "healthz") {
        return {200, Json{{"status", "ok"}}};
    }
    if (method == "GET" && n == 1 && p[0] == "readyz") {
        bool ready = false;
        try {
            ready = store().isReady();
        } catch (const std::exception &) {
            // This worker's first connection could not be opened: not ready either.
        }
        if (ready) {
            return {200, Json{{"status", "ok"}}};
        }
        return {503, Json{{"status", "unavailable"}}};
    }
    if (method == "POST" && n == 2 && p[0] == "auth" && p[1] == "register") {
        return registerUser(body);
    }
    if (method == "POST" && n == 2 && p[0] == "auth" && p[1] == "login") {
        return login(body);
    }
    if (method == "POST" && n == 2 && p[0] == "places" && p[1] == "link") {
        return linkPlace(body);
    }
    const bool closings = n == 2 && p[0] == "sync" && p[1] == "closings";
    // With closings switched off their path is simply not known, so it gives 404 even to a caller
    // without a token. Under /owner the whole group counts as known, so a misspelt path there
    // gives 401 without a token and 404 to an owner.
    const bool known = (n >= 1 && p[0] == "owner") ||
                       (n == 2 && p[0] == "sync" && p[1] == "activities") ||
                       (closings && m_closingsEnabled);
    if (!known) {
        return notFound();
    }
    if (caller.kind.isEmpty()) {
        return invalidToken();
    }
    if (closings) {
        if (method == "POST") {
            return pushClosings(caller, body);
        }
        if (method == "GET") {
            return pullClosings(caller, query);
        }
        // A known path with another method gives 404 as well; no 405 is used.
        return notFound();
    }
    // Closings have returned above, so a two-part sync path can only be activities here.
    if (n == 2 && p[0] == "sync") {
        if (method == "POST") {
            return pushActivities(caller, body);
        }
        if (method == "GET") {
            return pullActivities(caller, query);
        }
        return notFound();
    }
    // Everything under /owner belongs to owners only.
    if (caller.kind != QStringLiteral("owner")) {
        return forbidden();
    }
    if (method == "GET" && n == 2 && p[1] == "bootstrap") {
        return bootstrap(caller);
    }
    if (method == "POST" && n == 2 && p[1] == "companies") {
        return createCompany(caller, body);
    }
    if (method == "POST" && n == 4 && p[1] == "companies" && p[3] == "places") {
        return createPlace(caller, p[2], body);
    }
    if (method == "PATCH" && n == 3 && p[1] == "places") {
        return updatePlace(caller, p[2], body);
    }
    if (method == "POST" && n == 4 && p[1] == "places" && p[3] == "code") {
        return renewPlaceCode(caller, p[2]);
    }
    // POST /owner/places/42/vehicle-types adds a row to vehicle_types for place 42. tableOf both
    // admits the word and gives the table's name, so the client's own text is not passed on as
    // one.
    if (method == "POST" && n == 4 && p[1] == "places" && !tableOf(p[3]).isEmpty()) {
        return createItem(caller, p[2], tableOf(p[3]), body);
    }
    // Here the table is the second segment and the item's id the third, as in DELETE
    // /owner/extras/7; the place is not named, and changeItem finds the owner from the item.
    if ((method == "PATCH" || method == "DELETE") && n == 3 && !tableOf(p[1]).isEmpty()) {
        return changeItem(caller, method, tableOf(p[1]), p[2], body);
    }
    return notFound();
}

// Both fields are checked before answering, so one reply can carry both errors. No result from
// createUser is answered as a phone number already registered.
Reply DevCloudServer::registerUser(const Json &body) {
    const QString phone = textOf(body, "phone");
    const QString password = textOf(body, "password");
    Json fieldErrors = Json::object();
    if (phone.trimmed().size() < 3) {
        fieldErrors["phone"] = Json::array({"String must contain at least 3 character(s)"});
    }
    if (password.size() < 6) {
        fieldErrors["password"] = Json::array({"String must contain at least 6 character(s)"});
    }
    if (!fieldErrors.empty()) {
        return validation(fieldErrors);
    }
    const auto userId = store().createUser(phone, password);
    if (!userId) {
        return {409, WireError::body(WireError::kCodePhoneRegistered,
                                     QString::fromLatin1(WireError::kPhoneRegistered))};
    }
    // Registration also signs the user in: the token comes with the 201. The new account has no
    // name yet, hence the empty one.
    return {201, Json{{"token", utf8(store().issueToken("owner", *userId, QString()))},
                      {"user", Json{{"name", ""}}}}};
}

// A missing field reads as an empty string and goes through the same check, and one refusal serves
// whatever the cause, so the reply does not tell whether the phone number is known.
Reply DevCloudServer::login(const Json &body) {
    const auto userId = store().checkPassword(textOf(body, "phone"), textOf(body, "password"));
    if (!userId) {
        return {401, WireError::body(WireError::kCodeInvalidCredentials,
                                     QString::fromLatin1(WireError::kInvalidCredentials))};
    }
    return {200, Json{{"token", utf8(store().issueToken("owner", *userId, QString()))},
                      {"user", Json{{"name", utf8(store().userName(*userId))}}}}};
}

Reply DevCloudServer::linkPlace(const Json &body) {
    // Makes up for how a code is typed: " ab12 " is looked up as "AB12". A code that is empty
    // after trimming is refused without a lookup.
    const QString code = textOf(body, "code").trimmed().toUpper();
    const auto placeId = code.isEmpty() ? std::nullopt : store().placeOfCode(code);
    if (!placeId) {
        return error(404, QStringLiteral("Code d’accès inconnu"));
    }
    // The token is tied to the place and to no user, which is what checkSyncAccess and mayWrite
    // compare later.
    return {200, Json{{"token", utf8(store().issueToken("place", QString(), *placeId))},
                      {"place", store().placeJson(*placeId, true)},
                      {"services", store().itemsOfPlace("services", *placeId, false)},
                      {"extras", store().itemsOfPlace("extras", *placeId, false)},
                      {"employees", store().itemsOfPlace("employees", *placeId, false)},
                      {"vehicleTypes", store().itemsOfPlace("vehicle_types", *placeId, false)}}};
}

// The lists are selected by the user id found through the token; nothing in the request can name
// another owner.
Reply DevCloudServer::bootstrap(const Caller &caller) {
    const QString &owner = caller.userId;
    return {200, Json{{"companies", store().companiesOfOwner(owner)},
                      {"places", store().placesOfOwner(owner)},
                      {"services", store().itemsOfOwner("services", owner)},
                      {"extras", store().itemsOfOwner("extras", owner)},
                      {"employees", store().itemsOfOwner("employees", owner)},
                      {"vehicleTypes", store().itemsOfOwner("vehicle_types", owner)}}};
}

Reply DevCloudServer::createCompany(const Caller &caller, const Json &body) {
    const auto name = validName(body);
    if (!name) {
        return validation(Json{{"name", Json::array({"Required"})}});
    }
    const QString id = store().createCompany(caller.userId, *name);
    return {201, Json{{"id", utf8(id)}, {"name", utf8(*name)}}};
}

// Refusals come in a fixed order: 404 for an unknown company, 403 for another owner's, then 400
// for a bad name.
Reply DevCloudServer::createPlace(const Caller &caller, const QString &companyId,
                                  const Json &body) {
    const auto owner = store().ownerOfCompany(companyId);
    if (!owner) {
        return notFound();
    }
    if (*owner != caller.userId) {
        return forbidden();
    }
    const auto name = validName(body);
    if (!name) {
        return validation(Json{{"name", Json::array({"Required"})}});
    }
    const QString id = store().createPlace(companyId, *name);
    return {201, store().placeJson(id, false)};
}

// The place is read back after the change, so the answer shows the code now in storage.
Reply DevCloudServer::renewPlaceCode(const Caller &caller, const QString &placeId) {
    if (auto refused = checkPlaceAccess(caller, placeId)) {
        return *refused;
    }
    store().renewPlaceCode(placeId);
    return {200, store().placeJson(placeId, false)};
}

// An empty result means access is granted; otherwise the value is the refusal, which the caller
// returns as it is. It must come before the handler's first write.
std::optional<Reply> DevCloudServer::checkPlaceAccess(const Caller &caller,
                                                      const QString &placeId) {
    const auto owner = store().ownerOfPlace(placeId);
    if (!owner) {
        return notFound();
    }
    if (*owner != caller.userId) {
        return forbidden();
    }
    return std::nullopt;
}

Reply DevCloudServer::updatePlace(const Caller &caller, const QString &placeId, const Json &body) {
    if (auto refused = checkPlaceAccess(caller, placeId)) {
        return *refused;
    }
    const auto name = validName(body);
    if (!name) {
        return validation(Json{{"name", Json::array({"Required"})}});
    }
    store().renamePlace(placeId, *name);
    return {200, store().placeJson(placeId, false)};
}

Reply DevCloudServer::createItem(const Caller &caller, const QString &placeId, const QString &table,
                                 const Json &body) {
    if (auto refused = checkPlaceAccess(caller, placeId)) {
        return *refused;
    }
    // Services and extras need a price; employees and vehicle types do not.
    const bool priced = table == QStringLiteral("services") || table == QStringLiteral("extras");
    const auto name = validName(body);
    Json fieldErrors = Json::object();
    if (!name) {
        fieldErrors["name"] = Json::array({"Required"});
    }
    if (priced && !validPrice(body)) {
        fieldErrors["price"] = Json::array({"Expected a number ≥ 0"});
    }
    if (!optionalList(body, "vehiclePrices") || !optionalList(body, "commissionOptions")) {
        fieldErrors["vehiclePrices"] = Json::array({"Expected an array"});
    }
    if (!fieldErrors.empty()) {
        return validation(fieldErrors);
    }
    // The name is certain to be set here: a missing one put an entry in fieldErrors and returned
    // above.
    const QString id = store().createItem(table, placeId, itemFields(body, *name));
    const Json items = store().item(table, id);
    // item() gives a list, of which the one row is sent. Were it empty, at(0) would throw and the
    // request would end as a 500.
    return {201, items.at(0)};
}

Reply DevCloudServer::changeItem(const Caller &caller, const QByteArray &method,
                                 const QString &table, const QString &itemId, const Json &body) {
    // Ownership is settled before the method is looked at, so deletion and update share one check.
    const auto owner = store().ownerOfItem(table, itemId);
    if (!owner) {
        return notFound();
    }
    if (*owner != caller.userId) {
        return forbidden();
    }
    if (method == "DELETE") {
        store().deleteItem(table, itemId);
        return {204, Json()};
    }
    const bool priced = table == QStringLiteral("services") || table == QStringLiteral("extras");
    // An update takes the whole item, not just what changed: the name, and the price where the
    // table has one, are required again, and a list left out is passed on as "[]".
    const auto name = validName(body);
    if (!name || (priced && !validPrice(body)) || !optionalList(body, "vehiclePrices") ||
        !optionalList(body, "commissionOptions")) {
        return validation(Json{{"name", Json::array({"Required"})}});
    }
    store().updateItem(table, itemId, itemFields(body, *name));
    return {200, store().item(table, itemId).at(0)};
}

// A bad element does not fail the push: it is answered as skipped, and the others go on to
// storage. The results keep the order of the elements sent, one for each.
Reply DevCloudServer::pushActivities(const Caller &caller, const Json &body) {
    const auto list = body.find("activities");
    if (list == body.end() || !list->is_array()) {
        return validation(Json{{"activities", Json::array({"Expected an array"})}});
    }
    // Checked first, then stored in one transaction: a push is kept whole or not at all.
    Json results = Json::array();
    QList<CloudStorage::Pushed> accepted;
    QList<qsizetype> resultOf;
    for (const Json &element : *list) {
        const std::optional<WashWire> wash = WashWire::fromJson(element, WashWire::Form::Push);
        // The parsed wash is tested first, since its placeId cannot be read without it. For an
        // owner's token mayWrite asks the database once per element.
        if (!wash || !mayWrite(caller, wash->placeId)) {
            SyncResult result;
            result.clientLocalId = idOf(element);
            result.skipped = true;
            results.push_back(result.toJson());
            continue;
        }
        // Checked by the shared form, kept as sent: members this cloud does not know (a newer
        // program's) come back on the pull.
        resultOf.append(qsizetype(results.size()));
        accepted.append({wash->placeId, wash->clientLocalId, element});
        results.push_back(Json{{"clientLocalId", utf8(wash->clientLocalId)}});
    }
    const QStringList serverIds = store().saveActivities(accepted);
    // Relies on the ids coming back in the order of accepted. With three elements and the second
    // refused, resultOf is [0, 2], so the second id goes to results[2].
    for (qsizetype i = 0; i < serverIds.size(); ++i) {
        results[size_t(resultOf.at(i))]["serverId"] = utf8(serverIds.at(i));
    }
    return {200, Json{{"results", results}}};
}

Reply DevCloudServer::pullActivities(const Caller &caller, const QString &query) {
    const QUrlQuery items(query);
    // Required even with a place token, which already names its place; the two are then compared
    // in checkSyncAccess.
    const QString placeId = items.queryItemValue(QStringLiteral("placeId"), QUrl::FullyDecoded);
    if (placeId.isEmpty()) {
        return validation(Json{{"placeId", Json::array({"Required"})}});
    }
    if (auto refused = checkSyncAccess(caller, placeId)) {
        return *refused;
    }
    const auto [page, limit] = pageAndLimit(items);
    const QString since = items.queryItemValue(QStringLiteral("since"), QUrl::FullyDecoded);
    // The stored rows are already JSON text: joined, not parsed and written again.
    Reply reply;
    reply.text = listAnswer("activities", store().activityPage(placeId, since, page, limit));
    return reply;
}

std::optional<Reply> DevCloudServer::checkSyncAccess(const Caller &caller, const QString &placeId) {
    // A place token is compared without a lookup, so another place's id gives 403 whether or not
    // that place exists. Other callers go through the owner's check, which tells 404 from 403.
    if (caller.kind == QStringLiteral("place")) {
        if (caller.placeId != placeId) {
            return forbidden();
        }
        return std::nullopt;
    }
    return checkPlaceAccess(caller, placeId);
}

// The push's form of checkSyncAccess: a plain yes or no, because a refused element is skipped and
// not answered with a status of its own.
bool DevCloudServer::mayWrite(const Caller &caller, const QString &placeId) {
    if (caller.kind == QStringLiteral("place")) {
        return caller.placeId == placeId;
    }
    // An unknown place has no owner, and an empty optional is not equal to one that holds a value,
    // so it is refused like another owner's.
    return caller.kind == QStringLiteral("owner") &&
           store().ownerOfPlace(placeId) == std::optional<QString>(caller.userId);
}

// Follows pushActivities, with two differences: a refused element also carries a reason, and what
// is stored is the parsed form written out again by toJson(), not the element as it was sent.
Reply DevCloudServer::pushClosings(const Caller &caller, const Json &body) {
    const auto list = body.find("closings");
    if (list == body.end() || !list->is_array()) {
        return validation(Json{{"closings", Json::array({"Expected an array"})}});
    }
    Json results = Json::array();
    QList<CloudStorage::Pushed> accepted;
    QList<qsizetype> resultOf;
    for (const Json &element : *list) {
        const std::optional<ClosingWireForm> closing =
            ClosingWireForm::fromJson(element, ClosingWireForm::Form::Push);
        if (!closing || !mayWrite(caller, closing->placeId)) {
            SyncResult result;
            result.clientLocalId = idOf(element);
            result.skipped = true;
            // A form that could be read was refused for its place; one that could not be read is
            // invalid.
            result.reason = closing ? QStringLiteral("forbidden") : QStringLiteral("invalid");
            results.push_back(result.toJson());
            continue;
        }
        resultOf.append(qsizetype(results.size()));
        accepted.append({closing->placeId, closing->clientLocalId, closing->toJson()});
        results.push_back(Json{{"clientLocalId", utf8(closing->clientLocalId)}});
    }
    const QStringList serverIds = store().saveClosings(accepted);
    for (qsizetype i = 0; i < serverIds.size(); ++i) {
        // resultOf leads from a stored closing back to its own result, past the skipped ones,
        // which get no serverId.
        results[size_t(resultOf.at(i))]["serverId"] = utf8(serverIds.at(i));
    }
    return {200, Json{{"results", results}}};
}

Reply DevCloudServer::pullClosings(const Caller &caller, const QString &query) {
    const QUrlQuery items(query);
    const QString placeId = items.queryItemValue(QStringLiteral("placeId"), QUrl::FullyDecoded);
    if (placeId.isEmpty()) {
        return validation(Json{{"placeId", Json::array({"Required"})}});
    }
    // Access is checked before the page is read, so a refused caller causes no query on the
    // closings.
    if (auto refused = checkSyncAccess(caller, placeId)) {
        return *refused;
    }
    const auto [page, limit] = pageAndLimit(items);
    const QString since = items.queryItemValue(QStringLiteral("since"), QUrl::FullyDecoded);
    Reply reply;
    reply.text = listAnswer("closings", store().closingPage(placeId, since, page, limit));
    return reply;
}

} // namespace norvy::devcloud
