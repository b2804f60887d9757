#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace norvy::server {

// Whose request it is. The socket's peer, unless the peer is a proxy the operator trusts:
// then the address that proxy saw, from X-Forwarded-For. Each proxy appends the address it
// was reached from, so the list is read from its right end, passing over trusted proxies;
// what lies left of the first address not trusted was written by the client and is ignored.
class ClientAddress {
public:
    using Subnet = QPair<QHostAddress, int>;

    // An address (a subnet of one) or a CIDR subnet: 127.0.0.1, ::1, 10.0.0.0/8, fd00::/8.
    static std::optional<Subnet> parseSubnet(const QString &text);

    // forwardedFor: every X-Forwarded-For header's value, in order, joined by commas.
    static QString of(const QHostAddress &peer, const QByteArray &forwardedFor,
                      const QList<Subnet> &trusted);

private:
    static bool isTrusted(const QHostAddress &address, const QList<Subnet> &trusted);
};

} // namespace norvy::server
