/*
 * Turns counts and lists of names into display text by filling text catalogue entries, without
 * keeping any state.
 */
#include "CatalogueWords.h"

#include "Formatting.h"
#include "TextCatalogue.h"

namespace norvy {

QString countedText(qsizetype count, const char *oneKey, const char *manyKey) {
    // Exactly 1 takes the first key, so a count of 0 gets the plural one.
    return fillPlaceholders(catalogueText(count == 1 ? oneKey : manyKey),
                            {{QStringLiteral("n"), formatNumberFr(double(count))}});
}

QString joinedNames(const QStringList &names) {
    // One name comes back as it is and an empty list gives empty text, so last() below is reached
    // with at least two names. For two, mid() leaves just the first.
    if (names.size() < 2) {
        return names.join(QString());
    }
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + catalogueText("listAnd") +
           names.last();
}

QString partialReport(const QString &head, const QString &reason, const QStringList &done,
                      const QStringList &notDone, const char *doneKey, const char *notDoneKey,
                      const char *retryKey) {
    const auto names = [](const QStringList &list) {
        return list.isEmpty() ? catalogueText("listNone") : list.join(QStringLiteral(", "));
    };
    return QStringList{
        fillPlaceholders(head, {{QStringLiteral("reason"), reason}}),
        fillPlaceholders(catalogueText(doneKey), {{QStringLiteral("names"), names(done)}}),
        fillPlaceholders(catalogueText(notDoneKey), {{QStringLiteral("names"), names(notDone)}}),
        catalogueText(retryKey)}
        .join(QLatin1Char('\n'));
}

} // namespace norvy
