#pragma once

#include "net/HeaderLines.h"
#include "net/ProxyRules.h"

#include <QByteArray>
#include <QList>

#include <optional>

// The HTTP/1.0 exchange as both of the project's clients speak it, the blocking HttpClient and
// the asynchronous HttpTransfer: the request's bytes, the reading of the response header, the
// redirects and the proxy's tunnel. Nothing here touches a socket.

// The commands, in the order of their request-line verbs.
enum class HttpMethod : quint8 {
    Get = 0,
    Options = 1,
    Head = 2,
    Post = 3,
    Put = 4,
    Patch = 5,
    Copy = 6,
    Move = 7,
    Delete = 8,
    Link = 9,
    Unlink = 10,
    Trace = 11,
};

// Ceiling of the response header (status line, header lines and the empty line).
inline constexpr qint64 DefaultHeaderCeiling = 256 * 1024;
// The longest line read from a server; a longer one ends the transfer ("Socket readln aborted").
inline constexpr qsizetype MaxLineLength = 65536;
// The longest request target sent (the path and query, or the whole URL to a proxy): the common
// limit of web servers. A longer one is refused, never cut.
inline constexpr int MaxRequestTarget = 8192;

// Optional values for request-header lines; an empty one adds no line. userName and password
// together add the Basic Authorization line. cookie is the caller's own: it goes with every
// request; the cookies that responses set stay with the origin that set them.
struct RequestHeaderFields final {
    QByteArray fromAddress;
    QByteArray userAgent;
    QByteArray cookie;
    QByteArray referer;
    QByteArray userName;
    QByteArray password;
};

// A URL as a request goes to it.
struct RequestUrl final {
    // The URL as it goes out: bytes that may not stand in a request line are percent-encoded
    // (the host keeps its non-ASCII bytes for the lookup), and the path is "/" at least.
    QByteArray url;
    bool secure = false;
    // Empty when the URL names no host.
    QByteArray host;
    int port = 80;
    // The path and query: the request target of a direct request.
    QByteArray path;
};

// Splits a URL ("scheme://host[:port]/path", "host/path" or "/path"). The port is the scheme's
// (https 443, gopher 70, ftp 21, any other 80), or the one the URL names; a URL without a scheme
// keeps lastPort. Raises for an empty URL or a port outside 1 to 65535, and ConversionError for a
// port that is no number.
RequestUrl parseRequestUrl(const QByteArray& url, int lastPort);

// "host", or "host:port" when the port is not the scheme's default; an IPv6 address in brackets.
QByteArray authorityOf(const QByteArray& host, int port, bool secure);
// "host:port", an IPv6 address in brackets.
QByteArray hostAndPort(const QByteArray& host, int port);

// "Basic " and the base64 text of "user:password", unbroken.
QByteArray basicCredentials(const QByteArray& user, const QByteArray& password);
// The value of a Proxy-Authorization line for a request through the proxy; empty when there is
// none or it names no user.
QByteArray proxyCredentials(const std::optional<ProxyServer>& proxy);
// Raises a ProxySetting failure for a proxy that cannot be used.
void refuseUnusableProxy(const std::optional<ProxyServer>& proxy);

// What the request header is made of.
struct RequestHeadParts final {
    HttpMethod method = HttpMethod::Get;
    // The path and query, or the whole URL to a proxy.
    QByteArray target;
    // The server's authority, as the Host line names it: "host", or "host:port" when the port is
    // not its scheme's (RFC 9110, 7.2).
    QByteArray host;
    // A proxy named by the caller itself: its Proxy-Connection line and a Host line go first.
    bool namedProxy = false;
    RequestHeaderFields fields;
    // The caller's cookie and the jar's, joined.
    QByteArray cookies;
    // The value of the Proxy-Authorization line; empty for none.
    QByteArray proxyCredentials;
    // A line of the command's own (URI-header, Link); empty for none.
    QByteArray commandLine;
    // The Content-Length of the data the request carries; none for a request without data.
    std::optional<qint64> contentLength;
};

// The request header's lines, without the empty line that ends it. Raises when the target is
// longer than MaxRequestTarget.
HeaderLines requestHeader(const RequestHeadParts& parts);

// The status line's second space-separated field as a number; 0 when it is none. A status line
// without a space before the reason phrase gives 0, as its field then carries the line end.
qint16 statusCode(const QByteArray& line);

// The line without its LF or CR LF.
QByteArray withoutLineEnd(QByteArray line);

// The response header as it is read, line by line.
class ResponseHead final {
public:
    explicit ResponseHead(qint64 ceiling = DefaultHeaderCeiling)
        : m_ceiling(ceiling) {}

    // Takes the next line as read, with its line end (empty: the connection ended); returns
    // whether the header is complete. Raises AbortedError once the header passes its ceiling.
    bool take(const QByteArray& line);

    qint16 status = 0;
    // The values of the Set-Cookie lines, in order.
    QList<QByteArray> setCookies;
    QByteArray location;
    bool hasLocation = false;
    qint32 contentLength = 0;
    bool hasContentLength = false;
    // Every line taken, with its line end.
    QByteArray text;

    // A 300, 301, 302, 303, 307 or 308 answer with a Location that is not blank: followed.
    bool isRedirect() const;

private:
    qint64 m_ceiling;
    qint64 m_stored = 0;
    bool m_statusTaken = false;
};

// The command a redirect asks for: 303 turns every command but Head into a Get, 301 and 302 a
// Post (as browsers do), and every other redirect keeps the command as it was.
HttpMethod redirectedMethod(HttpMethod method, int status);

// RFC 3986 resolution of a reference (a Location's value) against an absolute URL: an
// absolute reference stays as it is, a relative one ("/x", "x", "../x", "?q", "//host/x") takes
// what it lacks from the base. The fragment is dropped.
QByteArray resolveUrl(const QByteArray& base, const QByteArray& reference);

// Raises the Unusable failure for a redirect to an absolute URL that is not followed: another
// scheme than http and https (javascript:, file:, ftp:), user info, an IPv6 literal, a port
// outside 1 to 65535, or a target longer than MaxRequestTarget.
void checkRedirectTarget(const QByteArray& url);

// The request that asks a proxy for a tunnel to "host:port", with its empty line.
QByteArray tunnelRequest(const QByteArray& target, const QByteArray& proxyCredentials);
// Raises the Proxy failure for a tunnel the proxy did not open; statusLine is its first line
// (empty when it closed without an answer).
void checkTunnelAnswer(const QByteArray& statusLine, const QByteArray& target);
