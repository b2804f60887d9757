#include "PlaceCode.h"

#include <QRandomGenerator>

namespace norvy::server {

static_assert(sizeof(PlaceCode::kAlphabet) - 1 == 32, "five bits a symbol");

QString PlaceCode::generate() {
    QRandomGenerator *const random = QRandomGenerator::system();
    QString code;
    for (int i = 0; i < kSymbols; ++i) {
        if (i > 0 && i % kGroup == 0) {
            code += QLatin1Char('-');
        }
        // 32 divides 2^32: every symbol equally likely.
        code += QLatin1Char(kAlphabet[random->generate() % 32]);
    }
    return code;
}

QString PlaceCode::key(const QString &typed) {
    QString key;
    key.reserve(typed.size());
    for (const QChar c : typed) {
        // Blanks and dashes of a copy from a message (no-break spaces, en dashes) as well.
        if (c.isSpace() || c.category() == QChar::Punctuation_Dash) {
            continue;
        }
        key += c.toUpper();
    }
    return key;
}

} // namespace norvy::server
