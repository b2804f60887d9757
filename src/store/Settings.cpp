#include "Settings.h"

#include "LocalDb.h"

#include <QUuid>

#include <cmath>

namespace norvy {

namespace {
// Kept out of the coroutine bodies: GCC 12 cannot hold string-literal arrays in a frame.
const QString kSelectSetting = QStringLiteral("SELECT value FROM local_settings WHERE key = $1");
const QString kUpsertSetting =
    QStringLiteral("INSERT INTO local_settings (key, value) VALUES ($1, $2) "
                   "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
const QString kValueColumn = QStringLiteral("value");
const QString kEmptyValue = QStringLiteral("");
// Kept only when no id is there yet: two first asks at once agree on the one stored first.
const QString kInsertTillId = QStringLiteral(
    "INSERT INTO local_settings (key, value) VALUES ($1, $2) ON CONFLICT(key) DO UPDATE SET "
    "value = excluded.value WHERE local_settings.value = ''");
} // namespace

QCoro::Task<std::optional<QString>> getSetting(LocalDb &db, const QString &key) {
    // Values are built outside the co_await: GCC 12 cannot keep a braced list in a frame.
    const QVariantList values{key};
    const auto rows = co_await db.select(kSelectSetting, values);
    if (rows.isEmpty()) {
        co_return std::nullopt;
    }
    co_return rows.first().value(kValueColumn).toString();
}

QCoro::Task<void> setSetting(LocalDb &db, const QString &key, const QString &value) {
    // Never NULL: the column is NOT NULL and a cleared setting holds the empty text.
    const QVariantList values{key, value.isNull() ? kEmptyValue : value};
    co_await db.execute(kUpsertSetting, values);
}

QString defaultTillName(const QString &tillId) {
    return QStringLiteral("Caisse ") + tillId.left(4).toUpper();
}

QCoro::Task<TillIdentity> tillIdentity(LocalDb &db) {
    std::optional<QString> id = co_await getSetting(db, SettingKey::TillId);
    if (!id || id->isEmpty()) {
        const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QVariantList values{SettingKey::TillId, made};
        co_await db.execute(kInsertTillId, values);
        id = co_await getSetting(db, SettingKey::TillId);
    }
    TillIdentity till;
    till.id = id.value_or(QString());
    const QString name = (co_await getSetting(db, SettingKey::TillName)).value_or(QString());
    till.name = name.trimmed().isEmpty() ? defaultTillName(till.id) : name.trimmed();
    co_return till;
}

std::optional<qint64> parsePlaceId(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    bool ok = false;
    const double number = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(number) || number != std::floor(number) ||
        std::fabs(number) > 9.0e15) {
        return std::nullopt;
    }
    return static_cast<qint64>(number);
}

QCoro::Task<std::optional<qint64>> getSelectedPlaceId(LocalDb &db) {
    const std::optional<QString> value = co_await getSetting(db, SettingKey::SelectedPlaceId);
    if (!value) {
        co_return std::nullopt;
    }
    co_return parsePlaceId(*value);
}

QCoro::Task<void> setSelectedPlaceId(LocalDb &db, std::optional<qint64> placeId) {
    const QString value = placeId ? QString::number(*placeId) : kEmptyValue;
    co_await setSetting(db, SettingKey::SelectedPlaceId, value);
}

} // namespace norvy
