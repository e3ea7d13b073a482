#include "net/ProxyRules.h"

#include "net/HttpMessage.h"

#include <QHostAddress>
#include <QUrl>

#include <cctype>

namespace {

// curl's port for a proxy variable without one.
constexpr int DefaultProxyPort = 1080;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

QByteArray variable(const ProxyRules::Environment& environment, const char* name) {
    return environment(name).trimmed();
}

struct NamedValue {
    QByteArray name;
    QByteArray value;
};

// The first of the variables that is set and not empty.
NamedValue firstSet(const ProxyRules::Environment& environment,
                    std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const QByteArray value = variable(environment, name);
        if (!value.isEmpty())
            return {name, value};
    }
    return {};
}

// The host without the brackets of an IPv6 address and without a trailing dot.
QByteArray bareHost(QByteArray host) {
    if (host.startsWith('[') && host.endsWith(']'))
        host = host.mid(1, host.size() - 2);
    if (host.endsWith('.'))
        host.chop(1);
    return host;
}

// Whether address lies in the range "network" or "network/bits" (a bare address matches only
// itself).
bool inRange(const QHostAddress& address, const QByteArray& entry) {
    const qsizetype slash = entry.indexOf('/');
    const QHostAddress network(QString::fromLatin1(slash < 0 ? entry : entry.left(slash)));
    if (network.isNull() || network.protocol() != address.protocol())
        return false;
    const int fullLength = address.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128;
    bool ok = true;
    const int bits = slash < 0 ? fullLength : entry.mid(slash + 1).toInt(&ok);
    if (!ok || bits < 0 || bits > fullLength)
        return false;
    // A range of no bits is no range: curl then compares the whole address.
    return address.isInSubnet(network, bits == 0 ? fullLength : bits);
}

// A no_proxy entry without the dot that may end it or begin it (".example.com" is the same
// domain as "example.com").
QByteArray withoutOuterDots(QByteArray entry) {
    if (entry.endsWith('.'))
        entry.chop(1);
    if (entry.startsWith('.'))
        entry.remove(0, 1);
    return entry;
}

// Whether a no_proxy entry names the host: the host itself or a domain it lies in.
bool entryMatchesName(QByteArray entry, const QByteArray& host) {
    entry = withoutOuterDots(entry);
    if (entry.isEmpty())
        return false;
    const QByteArray name = host.toLower();
    entry = entry.toLower();
    if (entry == name)
        return true;
    return name.size() > entry.size() && name.endsWith(entry) &&
           name[name.size() - entry.size() - 1] == '.';
}

// The entries of a no_proxy value: separated by commas, with blanks around them; an entry
// followed by a blank and no comma ends the list, as in curl.
QList<QByteArray> noProxyEntries(const QByteArray& value) {
    QList<QByteArray> entries;
    qsizetype i = 0;
    while (i < value.size()) {
        while (i < value.size() && isBlank(value[i]))
            ++i;
        const qsizetype start = i;
        while (i < value.size() && !isBlank(value[i]) && value[i] != ',')
            ++i;
        if (i > start)
            entries << value.mid(start, i - start);
        while (i < value.size() && isBlank(value[i]))
            ++i;
        if (i >= value.size() || value[i] != ',')
            break;
        while (i < value.size() && value[i] == ',')
            ++i;
    }
    return entries;
}

// A Chromium proxy rule for one server: "scheme://host:port". Chromium's socks5 has the proxy
// resolve the name, as socks5h does. One that cannot be used is a name that never resolves
// (RFC 6761's ".invalid"): a rule Chromium could not parse would send the pages directly.
QString chromiumServer(const ProxyServer& server) {
    if (!server.isUsable())
        return QStringLiteral("http://unusable-proxy-variable.invalid:1");
    const QByteArray scheme = server.scheme == "socks5h" ? "socks5" : server.scheme;
    return QString::fromLatin1(scheme + "://" + server.authority());
}

} // namespace

QByteArray ProxyServer::authority() const {
    return hostAndPort(host, port);
}

QByteArray ProxyServer::url() const {
    return scheme + "://" + authority();
}

std::optional<ProxyServer> parseProxyServer(const QByteArray& value) {
    QByteArray text = value.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (!text.contains("://"))
        text.prepend("http://");
    ProxyServer server;
    const QUrl url = QUrl::fromEncoded(text, QUrl::StrictMode);
    server.port = url.port(DefaultProxyPort);
    // Port 0 too, which curl would try to connect to.
    if (!url.isValid() || url.host().isEmpty() || server.port <= 0 || server.port > 65535) {
        server.problem = QStringLiteral("Unsupported proxy syntax");
        return server;
    }
    server.scheme = url.scheme().toLower().toLatin1();
    server.host = url.host(QUrl::FullyEncoded).toLatin1();
    server.userName = QByteArray::fromPercentEncoding(url.userName(QUrl::FullyEncoded).toLatin1());
    server.password = QByteArray::fromPercentEncoding(url.password(QUrl::FullyEncoded).toLatin1());
    // Qt Network, which fetches the thumbnails, speaks neither https to a proxy nor socks4.
    if (server.scheme != "http" && server.scheme != "socks5" && server.scheme != "socks5h")
        server.problem = QStringLiteral("Unsupported proxy scheme %1")
                             .arg(QString::fromLatin1(server.scheme.left(16)));
    return server;
}

ProxyRules ProxyRules::fromEnvironment() {
    return fromVariables([](const char* name) { return qgetenv(name); });
}

ProxyRules ProxyRules::fromVariables(const Environment& environment) {
    ProxyRules rules;
    const NamedValue all = firstSet(environment, {"all_proxy", "ALL_PROXY"});
    const NamedValue http = firstSet(environment, {"http_proxy"});
    const NamedValue https = firstSet(environment, {"https_proxy", "HTTPS_PROXY"});
    for (auto [server, own] :
         {std::pair{&rules.m_http, &http}, std::pair{&rules.m_https, &https}}) {
        const NamedValue& chosen = own->value.isEmpty() ? all : *own;
        *server = parseProxyServer(chosen.value);
        if (*server)
            (*server)->variable = chosen.name;
    }
    rules.m_noProxy = firstSet(environment, {"no_proxy", "NO_PROXY"}).value;
    // HTTP_PROXY counts although it is never read: left to itself, the web engine would read it.
    rules.m_anyVariableSet = !all.value.isEmpty() || !http.value.isEmpty() ||
                             !https.value.isEmpty() ||
                             !variable(environment, "HTTP_PROXY").isEmpty();
    return rules;
}

bool ProxyRules::bypasses(const QByteArray& host) const {
    if (m_noProxy.isEmpty() || host.isEmpty())
        return false;
    if (m_noProxy == "*")
        return true;
    const QByteArray name = bareHost(host);
    const QHostAddress address(QString::fromLatin1(name));
    for (const QByteArray& entry : noProxyEntries(m_noProxy)) {
        if (address.isNull() ? entryMatchesName(entry, name) : inRange(address, entry))
            return true;
    }
    return false;
}

std::optional<ProxyServer> ProxyRules::proxyFor(const QByteArray& scheme,
                                                const QByteArray& host) const {
    const std::optional<ProxyServer>& server = scheme.toLower() == "https" ? m_https : m_http;
    if (!server || bypasses(host))
        return std::nullopt;
    return server;
}

QStringList ProxyRules::chromiumSwitches() const {
    if (!m_anyVariableSet)
        return {};
    if (isEmpty() || m_noProxy == "*")
        return {QStringLiteral("--no-proxy-server")};
    QStringList rules;
    if (m_http)
        rules << QStringLiteral("http=") + chromiumServer(*m_http);
    if (m_https)
        rules << QStringLiteral("https=") + chromiumServer(*m_https);
    QStringList switches{QStringLiteral("--proxy-server=") + rules.join(u';')};
    QStringList bypass;
    for (const QByteArray& entry : noProxyEntries(m_noProxy)) {
        const QByteArray name = withoutOuterDots(entry);
        if (name.isEmpty())
            continue;
        const QHostAddress address(QString::fromLatin1(name.split('/').first()));
        if (address.protocol() == QAbstractSocket::IPv6Protocol && !name.contains('/')) {
            bypass << u'[' + QString::fromLatin1(name) + u']';
        } else {
            bypass << QString::fromLatin1(name);
            // Chromium's rule for a name matches that name alone; curl's also the names below.
            if (address.isNull())
                bypass << QStringLiteral("*.") + QString::fromLatin1(name);
        }
    }
    if (!bypass.isEmpty())
        switches << QStringLiteral("--proxy-bypass-list=") + bypass.join(u',');
    return switches;
}

bool passProxiesToWebEngine(const ProxyRules& rules) {
    const QByteArray name = "QTWEBENGINE_CHROMIUM_FLAGS";
    QByteArray flags = qgetenv(name.constData());
    if (flags.contains("--proxy-") || flags.contains("--no-proxy-server"))
        return false;
    for (const QString& item : rules.chromiumSwitches())
        flags += ' ' + item.toUtf8();
    return qputenv(name.constData(), flags.trimmed());
}
