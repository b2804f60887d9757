#pragma once

#include "ScreenModel.h"

#include <QCoroTask>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace norvy {

// The name of this computer's till, as its washes and closings carry it: typed in the owner's
// settings, kept in the local settings; left empty, the default name stands.
class TillNameModel : public ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    // The name used while none is typed, shown as the field's example.
    Q_PROPERTY(QString defaultName READ defaultName NOTIFY nameChanged)
    Q_PROPERTY(QString success READ success NOTIFY successChanged)

public:
    explicit TillNameModel(QObject *parent = nullptr); // the running program
    explicit TillNameModel(AppContext &context, QObject *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);
    QString defaultName() const { return m_defaultName; }
    QString success() const { return m_success; }

    Q_INVOKABLE void load();
    Q_INVOKABLE void save();
    QCoro::Task<void> loadNow();
    QCoro::Task<void> saveNow();

Q_SIGNALS:
    void nameChanged();
    void successChanged();

private:
    void setSuccess(const QString &text);

    QString m_name;
    QString m_defaultName;
    QString m_success;
};

} // namespace norvy
