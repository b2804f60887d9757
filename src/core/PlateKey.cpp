#include "PlateKey.h"

#include <QChar>
#include <QList>

namespace norvy {

namespace {

bool kept(char32_t c) {
    if (QChar::isLetterOrNumber(c)) {
        return true;
    }
    // An accent that normalisation could not join to its letter stays with it.
    const QChar::Category category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
           category == QChar::Mark_Enclosing;
}

// Qt folds one character to one: lower-casing first (İ, ẞ), then upper-casing with Unicode's
// special cases (ß → SS, ligatures, Greek with iota) before folding gives the full folding.
QString fullyFolded(const QString &text) {
    return text.toLower().toUpper().toCaseFolded();
}

} // namespace

QString plateKey(QStringView plate) {
    QString key;
    key.reserve(plate.size());
    bool ascii = true;
    for (const QChar c : plate) {
        const char16_t u = c.unicode();
        if (u >= 0x80) {
            ascii = false;
            break;
        }
        if ((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z')) {
            key.append(c);
        } else if (u >= u'A' && u <= u'Z') {
            key.append(QChar(char16_t(u + (u'a' - u'A'))));
        }
    }
    if (ascii) {
        return key; // nearly every plate, and the walk of a whole journal in one migration
    }
    // Folding can undo a composition or leave a compatibility form: normalised on both sides.
    const QString folded = fullyFolded(plate.toString().normalized(QString::NormalizationForm_KC))
                               .normalized(QString::NormalizationForm_KC);
    key.clear();
    for (const char32_t c : QStringView(folded).toUcs4()) {
        if (kept(c)) {
            key.append(QChar::fromUcs4(c));
        }
    }
    return key;
}

QString washPlateKey(QStringView plate, QStringView clientLocalId) {
    QString key = plateKey(plate);
    if (key.isEmpty()) {
        key = QLatin1Char('#') + clientLocalId.toString();
    }
    return key;
}

} // namespace norvy
