#include "OnboardingProgress.h"

#include "Formatting.h"
#include "Francs.h"
#include "TextCatalogue.h"

#include <algorithm>

namespace norvy {

void OnboardingProgress::setCurrentStep(int step) {
    if (step != m_current) {
        m_current = step;
        Q_EMIT changed();
    }
}

void OnboardingProgress::setTotalSteps(int total) {
    if (total != m_total) {
        m_total = total;
        Q_EMIT changed();
    }
}

int OnboardingProgress::percent() const {
    if (m_total == 0) {
        return 0;
    }
    return int(std::min(100.0, roundHalfUp(double(m_current) / m_total * 100)));
}

QString OnboardingProgress::label() const {
    return fillPlaceholders(catalogueText("onboardingProgress"),
                            {{QStringLiteral("n"), m_current}, {QStringLiteral("total"), m_total}});
}

} // namespace norvy
