#pragma once

#include <QString>

#include <optional>

// The host of the search service (and of the top page and the software information page) as
// the user names it: a host name or IPv4 address with an optional port, "https://" before it
// for a service behind TLS ("127.0.0.1:8780", "videos.example.org",
// "https://videos.example.org:8443"). Parsed once, where it is named; the command line, the
// bundled service, the search and its client all take this value.
class ServiceHost final {
public:
    // The build's (SORVEL_SERVICE_HOST).
    static const ServiceHost& ofBuild();
    // HOST[:PORT] after an optional "http://" or "https://" (any letter case): a host name of
    // letters, digits and inner hyphens in dot-separated labels, or an IPv4 address, and a port
    // from 1 to 65535 without leading zeros. None for anything else (a path, IPv6, user info).
    static std::optional<ServiceHost> parse(const QString& text);

    // The text it was parsed from.
    const QString& text() const { return m_text; }
    bool isSecure() const { return m_secure; }
    // As named (its letter case kept).
    const QString& host() const { return m_host; }
    // The named port, else the scheme's.
    int port() const { return m_port; }
    // "host", or "host:port" when the port is not the scheme's.
    QString authority() const;
    // The address of a path on the host ("/files/sorvel/"): scheme, host, the port as named,
    // then the path.
    QString url(const QString& path) const;
    // Whether it is this machine's loopback (localhost, 127.0.0.0/8) over plain HTTP.
    bool isLoopback() const;

    friend bool operator==(const ServiceHost&, const ServiceHost&) = default;

private:
    ServiceHost() = default;

    QString m_text;
    bool m_secure = false;
    QString m_host;
    int m_port = 80;
    bool m_portNamed = false;
};
