#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace norvy {

// The wizard frame's progress bar: how full it is and the "Étape n sur total" label.
class OnboardingProgress : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int currentStep READ currentStep WRITE setCurrentStep NOTIFY changed)
    Q_PROPERTY(int totalSteps READ totalSteps WRITE setTotalSteps NOTIFY changed)
    Q_PROPERTY(int percent READ percent NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)

public:
    using QObject::QObject;

    int currentStep() const { return m_current; }
    void setCurrentStep(int step);
    int totalSteps() const { return m_total; }
    void setTotalSteps(int total);
    // current ÷ total as a whole percentage, capped at 100; 0 without a total.
    int percent() const;
    QString label() const;

Q_SIGNALS:
    void changed();

private:
    int m_current = 0;
    int m_total = 0;
};

} // namespace norvy
