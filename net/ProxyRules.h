#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

// A proxy server as a proxy variable names it: "[scheme://][user[:password]@]host[:port]".
struct ProxyServer final {
    // In lower case; "http" also when the value names none.
    QByteArray scheme;
    QByteArray host;
    int port = 0;
    QByteArray userName;
    QByteArray password;
    // The variable it was read from, as it is spelt ("http_proxy", "ALL_PROXY").
    QByteArray variable;
    // Why it cannot be used, when it cannot: a value curl refuses (no host, a port outside
    // 1-65535, an unknown scheme) or a kind of proxy not every part of the program can use
    // (https, socks4, socks4a). A request it applies to is refused, never sent around it.
    QString problem;

    bool isUsable() const { return problem.isEmpty(); }

    // "host:port", with an IPv6 address in brackets.
    QByteArray authority() const;
    // "scheme://host:port", without the credentials.
    QByteArray url() const;

    friend bool operator==(const ProxyServer&, const ProxyServer&) = default;
};

// Which proxy a request goes through, decided as curl decides it from its environment:
// http_proxy for http (never HTTP_PROXY, which a web server's CGI could set from a request's
// "Proxy:" header), https_proxy or HTTPS_PROXY for https, all_proxy or ALL_PROXY for either when
// its own is not set; an empty variable counts as not set. no_proxy (or NO_PROXY) lists the
// hosts reached directly: "*" alone for every host; otherwise names separated by commas, each
// matching itself and every name below it ("example.com" and ".example.com" match
// www.example.com, not nonexample.com), and IP addresses, optionally as CIDR ranges
// ("192.168.0.0/16"). A port without a value defaults to 1080, as in curl.
class ProxyRules final {
public:
    using Environment = std::function<QByteArray(const char* name)>;

    // No proxy for any request.
    ProxyRules() = default;

    // Read from the process's environment.
    static ProxyRules fromEnvironment();
    // Read from the given variables (a variable that is missing reads as empty).
    static ProxyRules fromVariables(const Environment& variable);

    // The proxy for a request with the scheme ("http" or "https") to the host, or none; it may
    // be one that cannot be used.
    std::optional<ProxyServer> proxyFor(const QByteArray& scheme, const QByteArray& host) const;
    // Whether no_proxy sends requests to the host directly.
    bool bypasses(const QByteArray& host) const;
    bool isEmpty() const { return !m_http && !m_https; }

    // The Chromium switches that give the web engine the same proxies: --proxy-server and
    // --proxy-bypass-list, or --no-proxy-server when the variables name none. A proxy that
    // cannot be used becomes one that cannot be reached, so that the engine fails as the rest
    // of the program does. None when no proxy variable is set at all: the engine then follows
    // the desktop's proxy settings.
    QStringList chromiumSwitches() const;

private:
    std::optional<ProxyServer> m_http;
    std::optional<ProxyServer> m_https;
    QByteArray m_noProxy;
    bool m_anyVariableSet = false;
};

// Parses a proxy variable's value: none when it is blank, a server whose problem says why when
// it cannot be used.
std::optional<ProxyServer> parseProxyServer(const QByteArray& value);

// Hands the rules to Qt WebEngine, which reads its switches from QTWEBENGINE_CHROMIUM_FLAGS
// once, when the first page is made; left alone when the variable names proxy switches of its
// own. Without this the engine would read the proxy variables by rules of its own (HTTP_PROXY
// included). Returns whether the variable was changed.
bool passProxiesToWebEngine(const ProxyRules& rules);
