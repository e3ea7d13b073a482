#pragma once

#include <QString>

#include <optional>

// The host of the search service (and of the top page and the software information page) as
// the user names it: a host name, an IPv4 address or an IPv6 address in brackets, with an
// optional port and path, "https://" before it for a service behind TLS ("127.0.0.1:8780",
// "[::1]:8780", "videos.example.org", "https://example.org:8443/sorvel"). A path is the prefix
// under which a reverse proxy serves the service's own paths. Parsed once, where it is named;
// the command line, the bundled service, the search and its client all take this value.
class ServiceHost final {
public:
    // The build's (SORVEL_SERVICE_HOST).
    static const ServiceHost& ofBuild();
    // HOST[:PORT][/PATH] after an optional "http://" or "https://" (any letter case): a host
    // name of letters, digits and inner hyphens in dot-separated labels, an IPv4 address or an
    // IPv6 address in brackets; a port from 1 to 65535 without leading zeros; a path of
    // segments of RFC 3986's path characters, none of them "." or "..". None for anything else
    // (user info, a query, a fragment): a password on the command line would show in every
    // user's process list, and the search sends no credentials.
    static std::optional<ServiceHost> parse(const QString& text);

    // The text it was parsed from.
    const QString& text() const { return m_text; }
    bool isSecure() const { return m_secure; }
    // As named (its letter case kept), an IPv6 address without its brackets.
    const QString& host() const { return m_host; }
    // The named port, else the scheme's.
    int port() const { return m_port; }
    // The path the service's own paths go under: "" or "/prefix", without a slash at the end.
    const QString& pathPrefix() const { return m_pathPrefix; }
    // "host", or "host:port" when the port is not the scheme's; an IPv6 address in brackets.
    QString authority() const;
    // The address of one of the service's paths ("/files/sorvel/"): scheme, host, the port as
    // named, the path prefix, then the path.
    QString url(const QString& path) const;
    // Whether it is this machine's loopback (localhost, 127.0.0.0/8, ::1) over plain HTTP.
    bool isLoopback() const;

    friend bool operator==(const ServiceHost&, const ServiceHost&) = default;

private:
    ServiceHost() = default;

    QString m_text;
    bool m_secure = false;
    QString m_host;
    QString m_pathPrefix;
    int m_port = 80;
    bool m_portNamed = false;
};
