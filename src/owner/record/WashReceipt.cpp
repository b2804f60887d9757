#include "WashReceipt.h"

#include "Formatting.h"
#include "JsonText.h"
#include "TextCatalogue.h"

#include <QCryptographicHash>
#include <QDateTime>

#include <cmath>

namespace norvy {

namespace {

// The name of one stored extra: a text as it is, a number in digits; empty otherwise.
QString receiptExtraName(const nlohmann::ordered_json &extra) {
    const auto name = extra.find("name");
    if (name == extra.end()) {
        return {};
    }
    if (name->is_string()) {
        return QString::fromStdString(name->get<std::string>()).trimmed();
    }
    if (name->is_number()) {
        return QString::fromStdString(name->dump());
    }
    return {};
}

// The price of one stored extra, none when it holds no whole number of francs.
std::optional<qint64> receiptExtraPrice(const nlohmann::ordered_json &extra) {
    const auto price = extra.find("price");
    if (price == extra.end()) {
        return std::nullopt;
    }
    if (price->is_number_integer()) {
        return price->get<qint64>();
    }
    if (price->is_number_float()) {
        return qint64(std::llround(price->get<double>()));
    }
    return std::nullopt;
}

QString receiptPaymentLabel(const QString &method) {
    if (method == QStringLiteral("cash")) {
        return catalogueText("paymentCash");
    }
    if (method == QStringLiteral("mobile_money")) {
        return catalogueText("paymentMobile");
    }
    return method;
}

} // namespace

QString WashReceipt::numberFor(const Activity &wash) {
    // The client local id is given once, by the computer that recorded the wash, and travels
    // with it through the cloud to every other computer; the local row id differs from one
    // computer to the next. A digest of it gives a short number all of them print alike.
    QString key = wash.clientLocalId.trimmed();
    if (key.isEmpty()) {
        key = wash.serverId.trimmed();
    }
    if (key.isEmpty()) {
        key = QStringLiteral("local:") + QString::number(wash.id);
    }
    const QByteArray digest =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().toUpper();
    return QString::fromLatin1(digest.left(4) + '-' + digest.mid(4, 4) + '-' + digest.mid(8, 4));
}

WashReceipt WashReceipt::from(const Activity &wash, const std::optional<Place> &place) {
    WashReceipt receipt;
    receipt.company = place ? place->companyName.trimmed() : QString();
    if (receipt.company.isEmpty()) {
        receipt.company = catalogueText("receiptNoCompany");
    }
    receipt.placeName = place ? place->name.trimmed() : QString();
    receipt.title = catalogueText("receiptTitle");
    receipt.number = numberFor(wash);
    receipt.heading = {{catalogueText("receiptNumber"), receipt.number},
                       {catalogueText("receiptDate"), formatLogTimestamp(wash.performedAt)}};

    receipt.wash.append({catalogueText("plate"), wash.plate});
    if (!wash.vehicleType.trimmed().isEmpty()) {
        receipt.wash.append({catalogueText("vehicleType"), wash.vehicleType.trimmed()});
    }
    qint64 extrasTotal = 0;
    for (const auto &extra : parseJsonList(wash.extrasJson)) {
        if (!extra.is_object()) {
            continue;
        }
        const std::optional<qint64> price = receiptExtraPrice(extra);
        extrasTotal += price.value_or(0);
        receipt.extras.append(
            {receiptExtraName(extra), price ? formatMoney(double(*price)) : QString()});
    }
    // The stored service price is the base one; a vehicle type may have priced this wash
    // otherwise. What the customer paid for the service is the amount less the extras.
    const qint64 servicePaid = wash.amount - extrasTotal;
    const qint64 servicePrice = servicePaid >= 0 ? servicePaid : wash.servicePrice;
    receipt.wash.append({wash.serviceName.trimmed(), formatMoney(double(servicePrice))});
    receipt.extrasTitle = receipt.extras.isEmpty() ? QString() : catalogueText("receiptExtras");
    receipt.amount = {catalogueText("amount"), formatMoney(double(wash.amount))};
    receipt.payment = {{catalogueText("paymentMethod"), receiptPaymentLabel(wash.paymentMethod)},
                       {catalogueText("recordSelectWasher"), wash.employeeName}};
    receipt.thanks = catalogueText("receiptThanks");
    return receipt;
}

QStringList WashReceipt::lines() const {
    QStringList out{company};
    if (!placeName.isEmpty()) {
        out << placeName;
    }
    out << title;
    const auto add = [&out](const QList<ReceiptLine> &lines) {
        for (const ReceiptLine &line : lines) {
            out << (line.value.isEmpty() ? line.label
                                         : line.label + QStringLiteral(" ") + line.value);
        }
    };
    add(heading);
    add(wash);
    if (!extrasTitle.isEmpty()) {
        out << extrasTitle;
    }
    add(extras);
    add({amount});
    add(payment);
    out << thanks;
    return out;
}

QString WashReceipt::fileNameFor(const Activity &wash) {
    // What a person looks for again: the car and the day. Only letters and digits of the
    // plate, so that no system refuses or splits the name.
    QString plate;
    for (const QChar c : wash.plate) {
        if (c.isLetter() || c.isDigit()) {
            plate += c;
        }
    }
    plate = plate.toUpper();
    // The day the customer was there, on this computer's clock.
    const QDateTime at = QDateTime::fromString(wash.performedAt.trimmed(), Qt::ISODateWithMs);
    const QString day = at.isValid() ? at.toLocalTime().date().toString(Qt::ISODate) : QString();
    QStringList parts{QStringLiteral("recu")};
    if (!plate.isEmpty()) {
        parts << plate;
    }
    if (!day.isEmpty()) {
        parts << day;
    }
    if (parts.size() == 1) {
        parts << numberFor(wash); // nothing else to tell this receipt by
    }
    return parts.join(QLatin1Char('-')) + QStringLiteral(".pdf");
}

} // namespace norvy
