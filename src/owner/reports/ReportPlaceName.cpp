#include "ReportPlaceName.h"

#include "PdfTable.h"

namespace norvy {

QCoro::Task<bool> ReportPlaceName::read(const ScreenGuard &screen, std::optional<qint64> place) {
    const auto ticket = m_reads.start();
    const QString name = co_await readReportPlaceName(screen.context(), place);
    if (!screen || !m_reads.isLatest(ticket) || name == m_text) {
        co_return false; // left (this object went with its screen), outrun, or unchanged
    }
    m_text = name;
    co_return true;
}

} // namespace norvy
