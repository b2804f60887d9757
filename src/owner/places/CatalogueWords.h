#pragma once

#include <QString>
#include <QStringList>

// The words the catalogue copy and the price change put together from the text catalogue.
namespace norvy {

// "1 service" or "3 services": the number as formatNumberFr writes it in the key's {n}.
QString countedText(qsizetype count, const char *oneKey, const char *manyKey);
// "a", "a et b", "a, b et c".
QString joinedNames(const QStringList &names);
// What a run of cloud changes stopped by a failure did and did not do, one line each: the
// head with the failure's {reason}, the names done, the names not done ("aucun" when none),
// then what running it again does.
QString partialReport(const QString &head, const QString &reason, const QStringList &done,
                      const QStringList &notDone, const char *doneKey, const char *notDoneKey,
                      const char *retryKey);

} // namespace norvy
