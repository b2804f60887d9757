#include "ClientAddress.h"

namespace norvy::server {

namespace {

// An IPv4 client reached through an IPv6 socket is the IPv4 address it is.
QHostAddress plain(const QHostAddress &address) {
    bool mapped = false;
    const quint32 ipv4 = address.toIPv4Address(&mapped);
    return mapped ? QHostAddress(ipv4) : address;
}

// One entry of X-Forwarded-For: an address, or nothing usable. A port after an IPv4
// address or a bracketed IPv6 one is dropped.
std::optional<QHostAddress> entry(QString text) {
    text = text.trimmed();
    if (text.startsWith(QLatin1Char('['))) {
        text = text.mid(1, text.indexOf(QLatin1Char(']')) - 1);
    } else if (text.count(QLatin1Char(':')) == 1) {
        text = text.left(text.indexOf(QLatin1Char(':')));
    }
    QHostAddress address;
    if (!address.setAddress(text)) {
        return std::nullopt;
    }
    return plain(address);
}

} // namespace

std::optional<ClientAddress::Subnet> ClientAddress::parseSubnet(const QString &text) {
    const QString trimmed = text.trimmed();
    // 10.1 or 10.0.1 would be read as 10.0.0.1 and 10.0.0.1: an IPv4 address is written whole.
    const QString address = trimmed.section(QLatin1Char('/'), 0, 0);
    if (!address.contains(QLatin1Char(':')) && address.count(QLatin1Char('.')) != 3) {
        return std::nullopt;
    }
    if (trimmed.contains(QLatin1Char('/'))) {
        const Subnet subnet = QHostAddress::parseSubnet(trimmed);
        if (subnet.first.isNull() || subnet.second < 0) {
            return std::nullopt;
        }
        return Subnet{plain(subnet.first), subnet.second};
    }
    QHostAddress single;
    if (!single.setAddress(trimmed)) {
        return std::nullopt;
    }
    single = plain(single);
    return Subnet{single, single.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128};
}

bool ClientAddress::isTrusted(const QHostAddress &address, const QList<Subnet> &trusted) {
    for (const Subnet &subnet : trusted) {
        if (address.isInSubnet(subnet)) {
            return true;
        }
    }
    return false;
}

QString ClientAddress::of(const QHostAddress &peer, const QByteArray &forwardedFor,
                          const QList<Subnet> &trusted) {
    QHostAddress client = plain(peer);
    if (!isTrusted(client, trusted)) {
        return client.toString();
    }
    const QStringList hops =
        QString::fromLatin1(forwardedFor).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (qsizetype i = hops.size() - 1; i >= 0; --i) {
        const auto hop = entry(hops.at(i));
        if (!hop) {
            // A trusted proxy passed on something that is no address: the last one known
            // stands for the client.
            break;
        }
        client = *hop;
        if (!isTrusted(client, trusted)) {
            break;
        }
    }
    return client.toString();
}

} // namespace norvy::server
