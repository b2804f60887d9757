#pragma once

#include "LatestRequest.h"
#include "Payloads.h"
#include "RecordListModel.h"
#include "ScreenModel.h"
#include "ServicePriceChange.h"

#include <QCoroTask>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace norvy {

// One service's base price changed in every place that has a service of that name. The
// names and prices are the cloud's; each place's service is updated on the cloud with its
// other fields as the cloud holds them, then locally. A place already at the new price is
// left out; a failure stops the run and says which places changed and which did not.
class ServicePriceModel : public ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    // label: the service names of the owner's places.
    Q_PROPERTY(norvy::RecordListModel *names READ names CONSTANT)
    Q_PROPERTY(int nameIndex READ nameIndex WRITE setNameIndex NOTIFY choiceChanged)
    Q_PROPERTY(QString newPrice READ newPrice WRITE setNewPrice NOTIFY choiceChanged)
    // label: one line per place, "Akwa : 3 000 F CFA → 3 500 F CFA".
    Q_PROPERTY(norvy::RecordListModel *lines READ lines CONSTANT)
    // Why the typed price is refused, or what there is to say when nothing would change.
    Q_PROPERTY(QString note READ note NOTIFY planChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY planChanged)
    Q_PROPERTY(QString success READ success NOTIFY successChanged)

public:
    explicit ServicePriceModel(QObject *parent = nullptr); // the running program
    explicit ServicePriceModel(AppContext &context, QObject *parent = nullptr);

    RecordListModel *names() const { return m_namesModel; }
    int nameIndex() const { return m_nameIndex; }
    void setNameIndex(int index);
    QString newPrice() const { return m_newPrice; }
    void setNewPrice(const QString &price);
    RecordListModel *lines() const { return m_linesModel; }
    QString note() const { return m_note; }
    bool canSend() const { return !m_changes.isEmpty(); }
    QString success() const { return m_success; }

    // When the dialog opens: no price typed, and the cloud's catalogue read again.
    Q_INVOKABLE void load();
    Q_INVOKABLE void send();

    QCoro::Task<void> loadNow();
    QCoro::Task<void> sendNow();

Q_SIGNALS:
    void choiceChanged();
    void planChanged();
    void successChanged();

private:
    // reportFailure: a failed read shows on the error line (not over a run's report).
    QCoro::Task<void> read(bool reportFailure);
    void showPlan();
    void setSuccess(const QString &text);
    QString chosenName() const;

    std::optional<BootstrapPayload> m_payload;
    QStringList m_serviceNames;
    int m_nameIndex = -1;
    QString m_newPrice;
    std::optional<qint64> m_price;
    QList<ServicePriceChange::Target> m_changes; // what a run would send
    QString m_note;
    QString m_success;
    LatestRequest m_reads;
    RecordListModel *m_namesModel;
    RecordListModel *m_linesModel;
};

} // namespace norvy
