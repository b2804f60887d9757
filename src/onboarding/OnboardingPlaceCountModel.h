#pragma once

#include "ScreenModel.h"

#include <QCoroTask>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace norvy {

// Second wizard step: how many places; the progress total follows the typing.
class OnboardingPlaceCountModel : public ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString value READ value WRITE setValue NOTIFY changed)
    Q_PROPERTY(int totalSteps READ totalSteps NOTIFY changed)

public:
    explicit OnboardingPlaceCountModel(QObject *parent = nullptr); // the running program
    explicit OnboardingPlaceCountModel(AppContext &context, QObject *parent = nullptr);

    // The input as typed; "1" each time the screen is shown.
    QString value() const { return m_value; }
    void setValue(const QString &value);
    int totalSteps() const;

    Q_INVOKABLE void submit();
    Q_INVOKABLE void back();
    QCoro::Task<void> submitNow();

Q_SIGNALS:
    void changed();

private:
    QString m_value = QStringLiteral("1");
};

} // namespace norvy
