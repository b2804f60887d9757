#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace norvy {

class AppContext;

// First wizard step: the company's name, created on the cloud at once.
class OnboardingCompanyModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(int totalSteps READ totalSteps NOTIFY changed)

public:
    explicit OnboardingCompanyModel(QObject *parent = nullptr); // the running program
    explicit OnboardingCompanyModel(AppContext &context, QObject *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);
    QString error() const { return m_error; }
    bool busy() const { return m_busy; }
    int totalSteps() const { return m_totalSteps; }

    Q_INVOKABLE void show();
    Q_INVOKABLE void submit();
    QCoro::Task<void> whenShown();
    QCoro::Task<void> submitNow();

Q_SIGNALS:
    void changed();

private:
    AppContext &m_context;
    QString m_name;
    QString m_error;
    bool m_busy = false;
    int m_totalSteps = 7;
};

} // namespace norvy
