#include "net/Socks5Handshake.h"

#include "net/SocketErrors.h"

#include <QHostAddress>

namespace {

constexpr char Version = 5;
constexpr char NoAuthentication = 0;
constexpr char UserNamePassword = 2;
constexpr char Connect = 1;
constexpr char IPv4Address = 1;
constexpr char DomainName = 3;
constexpr char IPv6Address = 4;

[[noreturn]] void refuse(const QString& why) {
    throw SocketError(QStringLiteral("SOCKS5 proxy: %1").arg(why), TransferFailure::Proxy);
}

// RFC 1928's replies, in curl's words.
QString replyText(int code) {
    switch (code) {
    case 1:
        return QStringLiteral("general server failure");
    case 2:
        return QStringLiteral("connection not allowed by ruleset");
    case 3:
        return QStringLiteral("network unreachable");
    case 4:
        return QStringLiteral("host unreachable");
    case 5:
        return QStringLiteral("connection refused");
    case 6:
        return QStringLiteral("TTL expired");
    case 7:
        return QStringLiteral("command not supported");
    case 8:
        return QStringLiteral("address type not supported");
    default:
        return QStringLiteral("unknown reply %1").arg(code);
    }
}

quint8 byteAt(const QByteArray& bytes, qsizetype i) {
    return static_cast<quint8>(bytes[i]);
}

} // namespace

Socks5Handshake::Socks5Handshake(QByteArray host, int port, QByteArray userName,
                                 QByteArray password)
    : m_host(std::move(host))
    , m_port(port)
    , m_userName(std::move(userName))
    , m_password(std::move(password)) {
    if (m_host.size() > 255)
        refuse(QStringLiteral("host name too long"));
    // RFC 1929 carries each in at most 255 bytes.
    if (m_userName.size() > 255 || m_password.size() > 255)
        refuse(QStringLiteral("user name or password too long"));
}

QByteArray Socks5Handshake::greeting() const {
    QByteArray bytes(1, Version);
    if (m_userName.isEmpty())
        return bytes + char(1) + NoAuthentication;
    return bytes + char(2) + NoAuthentication + UserNamePassword;
}

QByteArray Socks5Handshake::connectRequest() const {
    QByteArray bytes(1, Version);
    bytes += Connect;
    bytes += char(0);
    const QHostAddress address(QString::fromLatin1(m_host));
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 value = address.toIPv4Address();
        bytes += IPv4Address;
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += char((value >> shift) & 0xff);
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        const Q_IPV6ADDR value = address.toIPv6Address();
        bytes += IPv6Address;
        bytes.append(reinterpret_cast<const char*>(value.c), 16);
    } else {
        bytes += DomainName;
        bytes += char(m_host.size());
        bytes += m_host;
    }
    bytes += char((m_port >> 8) & 0xff);
    bytes += char(m_port & 0xff);
    return bytes;
}

Socks5Handshake::Step Socks5Handshake::take(QByteArray& received) {
    Step step;
    if (m_phase == Phase::Done)
        return step;
    if (m_phase == Phase::Method || m_phase == Phase::Authentication) {
        if (received.size() < 2)
            return step;
        const char version = received[0];
        const char answer = received[1];
        received.remove(0, 2);
        if (m_phase == Phase::Authentication) {
            if (answer != 0)
                refuse(QStringLiteral("user name and password refused"));
        } else if (version != Version) {
            refuse(QStringLiteral("not a SOCKS5 server"));
        } else if (answer == UserNamePassword && !m_userName.isEmpty()) {
            m_phase = Phase::Authentication;
            step.send = QByteArray(1, char(1)) + char(m_userName.size()) + m_userName +
                        char(m_password.size()) + m_password;
            return step;
        } else if (answer != NoAuthentication) {
            refuse(m_userName.isEmpty()
                       ? QStringLiteral("the proxy asks for a user name and password")
                       : QStringLiteral("no acceptable authentication method"));
        }
        m_phase = Phase::Connect;
        step.send = connectRequest();
        return step;
    }
    // VER REP RSV ATYP BND.ADDR BND.PORT, the address as long as its type says.
    if (received.size() < 5)
        return step;
    if (received[0] != Version)
        refuse(QStringLiteral("not a SOCKS5 server"));
    if (received[1] != 0)
        refuse(QStringLiteral("cannot connect to %1:%2: %3")
                   .arg(QString::fromLatin1(m_host))
                   .arg(m_port)
                   .arg(replyText(byteAt(received, 1))));
    qsizetype addressLength = 0;
    switch (received[3]) {
    case IPv4Address:
        addressLength = 4;
        break;
    case IPv6Address:
        addressLength = 16;
        break;
    case DomainName:
        addressLength = 1 + byteAt(received, 4);
        break;
    default:
        refuse(QStringLiteral("unknown address type in the reply"));
    }
    const qsizetype length = 4 + addressLength + 2;
    if (received.size() < length)
        return step;
    received.remove(0, length);
    m_phase = Phase::Done;
    step.done = true;
    return step;
}
