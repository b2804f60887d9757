#pragma once

#include "HistoryProgress.h"
#include "ScreenModel.h"
#include "TextCatalogue.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace norvy {

// The owner's door to the cloud account: one form that creates an account or signs in, then
// loads the account's data and sends the owner home or into the setup wizard.
class OnboardingRegisterModel : public ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString tab READ tab WRITE setTab NOTIFY changed)
    Q_PROPERTY(QStringList dialCodes READ dialCodes CONSTANT)
    Q_PROPERTY(QString dialCode READ dialCode WRITE setDialCode NOTIFY changed)
    Q_PROPERTY(QString nationalNumber READ nationalNumber WRITE setNationalNumber NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString submitLabel READ submitLabel NOTIFY changed)
    Q_PROPERTY(QString tabsLabel READ tabsLabel CONSTANT)
    Q_PROPERTY(QString dialCodeLabel READ dialCodeLabel CONSTANT)
    // While a long history of washes arrives after signing in: how many so far.
    Q_PROPERTY(QString progress READ progress NOTIFY progressChanged)

public:
    static inline const QString Register = QStringLiteral("register");
    static inline const QString Login = QStringLiteral("login");

    explicit OnboardingRegisterModel(QObject *parent = nullptr); // the running program
    explicit OnboardingRegisterModel(AppContext &context, QObject *parent = nullptr);

    QString tab() const { return m_tab; }
    void setTab(const QString &tab);
    static QStringList dialCodes();
    QString dialCode() const { return m_dialCode; }
    void setDialCode(const QString &dialCode);
    QString nationalNumber() const { return m_nationalNumber; }
    void setNationalNumber(const QString &number);
    QString password() const { return m_password; }
    void setPassword(const QString &password);
    QString title() const;
    QString submitLabel() const;
    static QString tabsLabel();
    static QString dialCodeLabel() { return catalogueText("dialCode"); }
    QString progress() const { return m_history.text(); }

    // The button, or Enter in a field.
    Q_INVOKABLE void submit();
    QCoro::Task<void> submitNow();

Q_SIGNALS:
    void changed();
    void progressChanged();

private:
    QString m_tab = Register;
    QString m_dialCode = dialCodes().constFirst();
    QString m_nationalNumber;
    QString m_password;
    HistoryProgress m_history;
};

} // namespace norvy
