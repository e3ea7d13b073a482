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
        R"(^(?:([Hh][Tt][Tt][Pp][Ss]?)://)?([A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*)(?::([1-9][0-9]{0,4}))?$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch() || text.size() > 269)
        return std::nullopt;
    ServiceHost parsed;
    parsed.m_text = text;
    parsed.m_secure = match.captured(1).compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    parsed.m_host = match.captured(2);
    parsed.m_portNamed = match.hasCaptured(3);
    parsed.m_port = parsed.m_portNamed ? match.captured(3).toInt() : parsed.m_secure ? 443 : 80;
    if (parsed.m_port > 65535)
        return std::nullopt;
    return parsed;
}

QString ServiceHost::authority() const {
    return m_port == (m_secure ? 443 : 80) ? m_host : m_host + u':' + QString::number(m_port);
}

QString ServiceHost::url(const QString& path) const {
    QString address = (m_secure ? QStringLiteral("https://") : QStringLiteral("http://")) + m_host;
    if (m_portNamed)
        address += u':' + QString::number(m_port);
    return address + path;
}

bool ServiceHost::isLoopback() const {
    if (m_secure)
        return false;
    if (m_host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(m_host);
    return address.protocol() == QAbstractSocket::IPv4Protocol && address.isLoopback();
}
