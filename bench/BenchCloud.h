#pragma once

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>

namespace norvy::bench {

// Every simulated computer of a benchmark comes from one loopback address: the limits per
// address would take them all for one guesser.
inline QStringList limitsOff() {
    return {QStringLiteral("--register-limit-address"), QStringLiteral("off"),
            QStringLiteral("--sign-in-limit-address"),  QStringLiteral("off"),
            QStringLiteral("--sign-in-limit-phone"),    QStringLiteral("off"),
            QStringLiteral("--link-limit-address"),     QStringLiteral("off")};
}

// The port a started norvy-cloud listens on, read from its first lines ("listening on
// http://127.0.0.1:PORT"); 0 when it said nothing of the kind within `milliseconds` of a
// silence. What it wrote is left in `output` for the caller's error.
inline quint16 listeningPort(QProcess &cloud, QByteArray &output, int milliseconds = 30000) {
    static const QRegularExpression kListening(QStringLiteral("127\\.0\\.0\\.1:(\\d+)"));
    while (cloud.waitForReadyRead(milliseconds)) {
        output += cloud.readAllStandardOutput();
        const auto match = kListening.match(QString::fromUtf8(output));
        if (match.hasMatch()) {
            return quint16(match.captured(1).toUInt());
        }
    }
    return 0;
}

// norvy-cloud started with `arguments`: its base URL, or the benchmark `name` ends with an error.
inline QString startedCloud(QProcess &cloud, const QStringList &arguments, const char *name) {
    cloud.start(QStringLiteral(NORVY_CLOUD_EXECUTABLE), arguments);
    QByteArray output;
    const quint16 port = listeningPort(cloud, output);
    if (port == 0) {
        std::fprintf(stderr, "%s: norvy-cloud did not start: %s\n", name, output.constData());
        std::exit(1);
    }
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// One wash as a station pushes it.
template <typename Json = nlohmann::json>
Json pushedWash(const QString &clientLocalId, const QString &placeId) {
    return Json{{"clientLocalId", clientLocalId.toStdString()},
                {"placeId", placeId.toStdString()},
                {"plate", "LT-123-AB"},
                {"serviceName", "Lavage complet"},
                {"servicePrice", 3000},
                {"extras", Json::array({Json{{"name", "Cire"}, {"price", 500}}})},
                {"amount", 3500},
                {"commissionAmount", 350},
                {"amountAfterCommission", 3150},
                {"paymentMethod", "cash"},
                {"employeeName", "Koffi"},
                {"performedAt", "2026-12-01T10:00:00.000Z"},
                {"updatedAt", "2026-12-01T10:00:00.000Z"}};
}

} // namespace norvy::bench
