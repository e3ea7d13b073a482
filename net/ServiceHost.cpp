#include "net/ServiceHost.h"

#include <QHostAddress>
#include <QRegularExpression>

const ServiceHost& ServiceHost::ofBuild() {
    // CMake refuses a build host that does not parse.
    static const ServiceHost host = *parse(QStringLiteral(SORVEL_SERVICE_HOST));
    return host;
}

std::optional<ServiceHost> ServiceHost::parse(const QString& text) {
    static const QRegularExpression form(QStringLiteral(
        R"(^(?:([Hh][Tt][Tt][Pp][Ss]?)://)?)"
        R"((?:([A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*)|\[([0-9A-Fa-f:.]+)\]))"
        R"((?::([1-9][0-9]{0,4}))?)"
        R"(((?:/(?:[A-Za-z0-9._~!$&'()*+,;=:@-]|%[0-9A-Fa-f]{2})*)*)$)"));
    const QRegularExpressionMatch match = form.match(text);
    // A host name of at most 253 characters; a path a request line has room for.
    if (!match.hasMatch() || match.capturedLength(2) > 253 || match.capturedLength(5) > 1024)
        return std::nullopt;
    ServiceHost parsed;
    parsed.m_text = text;
    parsed.m_secure = match.captured(1).compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    if (match.hasCaptured(3)) {
        parsed.m_host = match.captured(3);
        if (QHostAddress(parsed.m_host).protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
    } else {
        parsed.m_host = match.captured(2);
    }
    parsed.m_portNamed = match.hasCaptured(4);
    parsed.m_port = parsed.m_portNamed ? match.captured(4).toInt() : parsed.m_secure ? 443 : 80;
    if (parsed.m_port > 65535)
        return std::nullopt;
    QString path = match.captured(5);
    while (path.endsWith(u'/'))
        path.chop(1);
    // Each segment names something: none empty (but the one before the first slash), none of
    // the dot segments a server would resolve away.
    const QStringList segments = path.split(u'/').mid(1);
    if (segments.contains(QString()) || segments.contains(QLatin1String(".")) ||
        segments.contains(QLatin1String("..")))
        return std::nullopt;
    parsed.m_pathPrefix = path;
    return parsed;
}

QString ServiceHost::authority() const {
    const QString name = m_host.contains(u':') ? u'[' + m_host + u']' : m_host;
    return m_port == (m_secure ? 443 : 80) ? name : name + u':' + QString::number(m_port);
}

QString ServiceHost::url(const QString& path) const {
    QString address = (m_secure ? QStringLiteral("https://") : QStringLiteral("http://")) +
                      (m_host.contains(u':') ? u'[' + m_host + u']' : m_host);
    if (m_portNamed)
        address += u':' + QString::number(m_port);
    return address + m_pathPrefix + path;
}

bool ServiceHost::isLoopback() const {
    if (m_secure)
        return false;
    if (m_host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Not an IPv4 address mapped into IPv6: the bundled service would not listen on that.
    const QHostAddress address(m_host);
    return address.protocol() == QAbstractSocket::IPv4Protocol
               ? address.isLoopback()
               : address == QHostAddress(QHostAddress::LocalHostIPv6);
}
