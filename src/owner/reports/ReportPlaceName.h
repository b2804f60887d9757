#pragma once

#include "LatestRequest.h"
#include "ScreenModel.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace norvy {

// The place a report names under its title: the place's whole name, "Tous les lieux" for
// every place, or empty for a place no longer known. Held by the report's screen model; of
// two reads (the owner switching places quickly), the latest place given wins.
class ReportPlaceName {
public:
    QString text() const { return m_text; }

    // Reads the name of `place` for the screen `screen` guards; true when the text changed
    // (the screen then announces it). Touches this object only while the screen exists.
    QCoro::Task<bool> read(const ScreenGuard &screen, std::optional<qint64> place);

private:
    QString m_text;
    LatestRequest m_reads;
};

} // namespace norvy
