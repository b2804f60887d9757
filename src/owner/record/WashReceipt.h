#pragma once

#include "rows.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace norvy {

// One line of a receipt: a label on the left, its value on the right (either may be empty).
struct ReceiptLine {
    QString label;
    QString value;
    bool operator==(const ReceiptLine &other) const = default;
};

// What the receipt of one wash says, every text ready to print and in reading order: whose
// and where, which receipt and when, the car and what was done with each price, the amount,
// how it was paid and who washed. Built from the wash as stored, so that a reprint says what
// the first print said.
struct WashReceipt {
    QString company;
    QString placeName;
    QString title;
    QString number;             // "3F2A-9C41-B7D0"
    QList<ReceiptLine> heading; // receipt number, date and time
    QList<ReceiptLine> wash;    // plate, vehicle type (when one was picked), the service
                                // and its price
    QList<ReceiptLine> extras;  // each extra with its price, under their own title
    QString extrasTitle;        // empty without extras
    ReceiptLine amount;
    QList<ReceiptLine> payment; // payment method, washer
    QString thanks;

    // The place may be unknown (a wash whose place was removed): the company and place then
    // read "Lavage" and nothing, and the receipt still prints.
    static WashReceipt from(const Activity &wash, const std::optional<Place> &place);
    // The wash's receipt number: the same on every computer and at every reprint.
    static QString numberFor(const Activity &wash);
    // Every text in reading order, one line per label and value (tests, accessible name).
    QStringList lines() const;
    // The name a wash's PDF is offered under: the plate's letters and digits in capitals and
    // the wash's local day, "recu-RB4521A-2026-12-17.pdf".
    static QString fileNameFor(const Activity &wash);
};

} // namespace norvy
