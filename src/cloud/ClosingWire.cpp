/*
 * Translates till closings between local rows and the cloud's JSON. The outgoing side fills a
 * ClosingWireForm from a row; the incoming side parses a page element by element and checks that
 * each closing belongs to the place asked for. A refusal is thrown for one element and caught by
 * the page reader, so a bad closing costs only itself, while an answer of the wrong shape fails as
 * a whole.
 */
#include "ClosingWire.h"

#include "ClosingWireForm.h"
#include "WireInstant.h"

#include "CloudErrors.h"

namespace norvy {

namespace {

[[noreturn]] void refuse(const QString &what) {
    throw BadResponseError(QStringLiteral("clôture du cloud refusée : %1").arg(what));
}

} // namespace

Json closingWire(const TillClosing &row, const QString &placeServerId) {
    ClosingWireForm wire;
    wire.clientLocalId = row.clientLocalId;
    wire.placeId = placeServerId;
    wire.closedAt = WireInstant::fromStored(row.closedAt);
    wire.countedAmount = row.countedAmount;
    wire.expectedAmount = row.expectedAmount;
    wire.expectedWashes = row.expectedWashes;
    wire.employeeName = row.employeeName;
    wire.employeeServerId = row.employeeServerId;
    wire.note = row.note;
    // A row without its own change time is sent with the closing time in its place.
    const QString updatedAt = row.clientUpdatedAt.isEmpty() ? row.closedAt : row.clientUpdatedAt;
    wire.updatedAt = WireInstant::fromStored(updatedAt);
    wire.tillId = row.tillId;
    wire.tillName = row.tillName;
    return wire.toJson();
}

PulledClosing readPulledClosing(const Json &element, const QString &placeServerId) {
    WireRefusal refusal;
    std::optional<ClosingWireForm> closing =
        ClosingWireForm::fromJson(element, ClosingWireForm::Form::Pull, &refusal);
    if (!closing) {
        refuse(refusal.text());
    }
    // A closing of another place has no business in this place's answer.
    if (!closing->placeId.isEmpty() && closing->placeId != placeServerId) {
        refuse(QStringLiteral("clôture d’un autre lieu (%1)").arg(closing->clientLocalId));
    }
    return std::move(*closing);
}

PulledClosingPage readPulledClosingPage(const Json &body, const QString &placeServerId) {
    if (!body.is_object()) {
        throw BadResponseError(QStringLiteral("réponse du cloud inattendue : réponse"));
    }
    PulledClosingPage page;
    const auto list = body.find("closings");
    if (list == body.end() || list->is_null()) {
        return page;
    }
    if (!list->is_array()) {
        throw BadResponseError(
            QStringLiteral("réponse du cloud inattendue : « closings » doit être une liste"));
    }
    // Counted before reading: with 50 elements of which 2 are refused, listed is 50, closings
    // holds 48 and refused holds 2 reasons.
    page.listed = qsizetype(list->size());
    for (const Json &element : *list) {
        try {
            page.closings.push_back(readPulledClosing(element, placeServerId));
        } catch (const BadResponseError &error) {
            page.refused.append(error.message());
        }
    }
    return page;
}

} // namespace norvy
