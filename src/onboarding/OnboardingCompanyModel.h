#pragma once

#include "ScreenModel.h"

#include <QCoroTask>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace norvy {

// First wizard step: the company's name, created on the cloud at once.
class OnboardingCompanyModel : public ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(int totalSteps READ totalSteps NOTIFY changed)

public:
    explicit OnboardingCompanyModel(QObject *parent = nullptr); // the running program
    explicit OnboardingCompanyModel(AppContext &context, QObject *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);
    int totalSteps() const { return m_totalSteps; }

    Q_INVOKABLE void show();
    Q_INVOKABLE void submit();
    QCoro::Task<void> whenShown();
    QCoro::Task<void> submitNow();

Q_SIGNALS:
    void changed();

private:
    QString m_name;
    int m_totalSteps = 7;
};

} // namespace norvy
