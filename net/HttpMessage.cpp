#include "net/HttpMessage.h"

#include "net/SocketErrors.h"
#include "net/UrlEncoder.h"
#include "net/UuEncoder.h"
#include "platform/Convert.h"

#include <QBuffer>

#include <algorithm>

#include <arpa/inet.h>
#include <cctype>
#include <climits>
#include <iterator>
#include <optional>

namespace {

constexpr const char* Verbs[] = {"GET ",  "OPTIONS ", "HEAD ",   "POST ", "PUT ",    "PATCH ",
                                 "COPY ", "MOVE ",    "DELETE ", "LINK ", "UNLINK ", "TRACE "};

// Index of the n-th (1-based) occurrence of ch, or -1.
qsizetype nthIndexOf(const QByteArray& text, char ch, int n) {
    qsizetype at = -1;
    for (int i = 0; i < n; ++i) {
        at = text.indexOf(ch, at + 1);
        if (at < 0)
            return -1;
    }
    return at;
}

// The first run of decimal digits in text, 0 when there is none.
qint32 firstNumber(const QByteArray& text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] < '0' || text[i] > '9'))
        ++i;
    qint64 value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<qint64>(value * 10 + (text[i] - '0'), INT_MAX);
    return static_cast<qint32>(value);
}

int defaultPort(bool secure) {
    return secure ? 443 : 80;
}

// The parts of a URL reference (RFC 3986, 3), without its fragment; an empty scheme is an absent
// one.
struct UrlParts {
    QByteArray scheme;
    bool hasAuthority = false;
    QByteArray authority;
    QByteArray path;
    bool hasQuery = false;
    QByteArray query;
};

UrlParts splitUrl(QByteArray text) {
    UrlParts parts;
    const qsizetype hash = text.indexOf('#');
    if (hash >= 0)
        text.truncate(hash);
    // A scheme is a letter, then letters, digits, "+", "-" or ".", then ":".
    qsizetype i = 0;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) ||
                               text[i] == '+' || text[i] == '-' || text[i] == '.'))
        ++i;
    if (i > 0 && i < text.size() && text[i] == ':' &&
        std::isalpha(static_cast<unsigned char>(text[0]))) {
        parts.scheme = text.left(i);
        text.remove(0, i + 1);
    }
    if (text.startsWith("//")) {
        qsizetype end = 2;
        while (end < text.size() && text[end] != '/' && text[end] != '?')
            ++end;
        parts.hasAuthority = true;
        parts.authority = text.mid(2, end - 2);
        text.remove(0, end);
    }
    const qsizetype question = text.indexOf('?');
    if (question >= 0) {
        parts.hasQuery = true;
        parts.query = text.mid(question + 1);
        text.truncate(question);
    }
    parts.path = text;
    return parts;
}

// RFC 3986, 5.2.4.
QByteArray removeDotSegments(QByteArray input) {
    QByteArray output;
    const auto dropLastSegment = [&output] {
        const qsizetype slash = output.lastIndexOf('/');
        output.truncate(slash < 0 ? 0 : slash);
    };
    while (!input.isEmpty()) {
        if (input.startsWith("../")) {
            input.remove(0, 3);
        } else if (input.startsWith("./")) {
            input.remove(0, 2);
        } else if (input.startsWith("/./")) {
            input.remove(0, 2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.startsWith("/../")) {
            input.remove(0, 3);
            dropLastSegment();
        } else if (input == "/..") {
            input = "/";
            dropLastSegment();
        } else if (input == "." || input == "..") {
            input.clear();
        } else {
            const qsizetype next = input.indexOf('/', input.startsWith('/') ? 1 : 0);
            const qsizetype length = next < 0 ? input.size() : next;
            output += input.left(length);
            input.remove(0, length);
        }
    }
    return output;
}

// Takes an IPv6 address in brackets from the start of an authority ("[::1]:80" leaves ":80"):
// the address without its brackets, or none when the brackets hold no IPv6 address.
std::optional<QByteArray> takeBracketedAddress(QByteArray& authority) {
    const qsizetype close = authority.indexOf(']');
    const QByteArray literal = close < 0 ? QByteArray() : authority.mid(1, close - 1);
    in6_addr address{};
    if (literal.contains('\0') || ::inet_pton(AF_INET6, literal.constData(), &address) != 1)
        return std::nullopt;
    authority.remove(0, close + 1);
    return literal;
}

} // namespace

RequestUrl parseRequestUrl(const QByteArray& url, int lastPort) {
    if (url.isEmpty())
        throw Exception(QStringLiteral("Empty URL"));
    RequestUrl parsed;
    parsed.port = lastPort == 0 ? 80 : lastPort;

    const bool hasScheme = url.contains("//");
    const qsizetype pathStart = hasScheme ? nthIndexOf(url, '/', 3) : url.indexOf('/');
    // Bytes that may not stand in a request line are encoded: a control byte would end the line
    // early or start a header line of its own. The host keeps its non-ASCII bytes for the lookup.
    const QByteArray head = requestLineBytes(url.left(pathStart < 0 ? url.size() : pathStart),
                                             /*keepNonAscii=*/true);
    parsed.path = pathStart < 0 ? QByteArray() : requestLineBytes(url.mid(pathStart));
    parsed.url = head + parsed.path;

    // A URL without any scheme keeps the port of the last request, and goes out as plain HTTP.
    const qsizetype colon = parsed.url.indexOf(':');
    if (colon >= 0) {
        const QByteArray scheme = parsed.url.left(colon).toLower();
        parsed.secure = scheme == "https";
        if (scheme == "gopher")
            parsed.port = 70;
        else if (scheme == "ftp")
            parsed.port = 21;
        else
            parsed.port = defaultPort(parsed.secure);
    }

    QByteArray hostPart;
    if (hasScheme) {
        const qsizetype second = nthIndexOf(parsed.url, '/', 2);
        const qsizetype third = nthIndexOf(parsed.url, '/', 3);
        hostPart = parsed.url.mid(second + 1, third < 0 ? -1 : third - second - 1);
    } else if (!parsed.url.startsWith('/')) {
        const qsizetype slash = parsed.url.indexOf('/');
        hostPart = slash < 0 ? parsed.url : parsed.url.left(slash);
    }
    // An IPv6 address stands in brackets: the host is what they hold.
    std::optional<QByteArray> literal;
    if (hostPart.startsWith('[')) {
        const QString named = QString::fromLatin1(hostPart.left(64));
        literal = takeBracketedAddress(hostPart);
        if (!literal || (!hostPart.isEmpty() && !hostPart.startsWith(':')))
            throw Exception(QStringLiteral("Bad IPv6 address: %1").arg(named));
    }
    const qsizetype portColon = hostPart.indexOf(':');
    if (portColon >= 0) {
        parsed.port = parseInt(QString::fromLatin1(hostPart.mid(portColon + 1)));
        hostPart.truncate(portColon);
        if (parsed.port < 1 || parsed.port > 65535)
            throw Exception(QStringLiteral("Port out of range: %1").arg(parsed.port));
    }
    parsed.host = literal ? *literal : hostPart;

    if (parsed.path.isEmpty()) {
        parsed.path = "/";
        parsed.url += '/';
    }
    return parsed;
}

QByteArray authorityOf(const QByteArray& host, int port, bool secure) {
    if (port != defaultPort(secure))
        return hostAndPort(host, port);
    return host.contains(':') ? '[' + host + ']' : host;
}

QByteArray hostAndPort(const QByteArray& host, int port) {
    const QByteArray name = host.contains(':') ? '[' + host + ']' : host;
    return name + ':' + QByteArray::number(port);
}

QByteArray basicCredentials(const QByteArray& user, const QByteArray& password) {
    QBuffer input;
    input.setData(user + ':' + password);
    input.open(QIODevice::ReadOnly);
    QBuffer output;
    output.open(QIODevice::ReadWrite);
    UuEncoder encoder;
    encoder.format = UuEncoder::Format::Base64;
    encoder.input = &input;
    encoder.output = &output;
    encoder.encode();
    return "Basic " + QByteArray(output.data()).replace("\r\n", "");
}

QByteArray proxyCredentials(const std::optional<ProxyServer>& proxy) {
    if (!proxy || proxy->userName.isEmpty())
        return {};
    return basicCredentials(proxy->userName, proxy->password);
}

void refuseUnusableProxy(const std::optional<ProxyServer>& proxy) {
    if (proxy && !proxy->isUsable())
        throw SocketError(proxy->problem, TransferFailure::ProxySetting);
}

HeaderLines requestHeader(const RequestHeadParts& parts) {
    if (parts.target.size() > MaxRequestTarget)
        throw Exception(QStringLiteral("Request target too long: %1 bytes, at most %2")
                            .arg(parts.target.size())
                            .arg(MaxRequestTarget));
    HeaderLines header;
    header.append(Verbs[static_cast<int>(parts.method)] + parts.target + " HTTP/1.0");
    if (parts.namedProxy) {
        header.append("Proxy-Connection: Keep-Alive");
        header.append("Host: " + parts.host);
    }
    header.setHeader("Host", parts.host);
    header.append("Accept: www/source, text/html, video/mpeg, image/jpeg, image/x-tiff");
    header.append("Accept: image/x-rgb, image/x-xbm, image/gif, */*, application/postscript");
    const RequestHeaderFields& fields = parts.fields;
    if (!fields.userAgent.isEmpty())
        header.setHeader("User-Agent", fields.userAgent);
    if (!fields.fromAddress.isEmpty())
        header.setHeader("From", fields.fromAddress);
    if (!parts.cookies.isEmpty())
        header.setHeader("Cookie", parts.cookies);
    if (!fields.referer.isEmpty())
        header.setHeader("Referer", fields.referer);
    if (!fields.userName.isEmpty() && !fields.password.isEmpty())
        header.setHeader("Authorization", basicCredentials(fields.userName, fields.password));
    if (!parts.proxyCredentials.isEmpty())
        header.setHeader("Proxy-Authorization", parts.proxyCredentials);
    header.append("Content-type: application/x-www-form-urlencoded");
    if (!parts.commandLine.isEmpty())
        header.append(parts.commandLine);
    if (parts.contentLength)
        header.append("Content-Length: " + QByteArray::number(*parts.contentLength));
    return header;
}

qint16 statusCode(const QByteArray& line) {
    const qsizetype first = line.indexOf(' ');
    if (first < 0)
        return 0;
    const qsizetype second = line.indexOf(' ', first + 1);
    const QByteArray field = line.mid(first + 1, second < 0 ? -1 : second - first - 1);
    const std::optional<int> value = tryParseInt(QString::fromLatin1(field));
    if (!value || *value < SHRT_MIN || *value > SHRT_MAX)
        return 0;
    return static_cast<qint16>(*value);
}

QByteArray withoutLineEnd(QByteArray line) {
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

bool ResponseHead::take(const QByteArray& line) {
    m_stored += line.size();
    if (m_stored > m_ceiling)
        throw AbortedError(QStringLiteral("Socket capture aborted"), TransferFailure::Protocol);
    text += line;
    if (!m_statusTaken) {
        m_statusTaken = true;
        if (!line.isEmpty())
            status = statusCode(line);
        // A connection that ended before any line ends the header too.
        return line.isEmpty();
    }
    // "Name:" and the value, with or without blanks after the colon (RFC 9112, 5); a name
    // cannot hold a blank. Values are taken whole (a line is bounded by its reader): a cut one
    // would be a wrong one.
    const qsizetype colon = line.indexOf(':');
    const QByteArray name = colon > 0 ? line.left(colon).toUpper() : QByteArray();
    const QByteArray value = withoutLineEnd(line.mid(colon + 1)).trimmed();
    if (name.contains(' ') || name.contains('\t')) {
        // No header line.
    } else if (name == "SET-COOKIE") {
        setCookies << value;
    } else if (name == "LOCATION") {
        location = value;
        hasLocation = true;
    } else if (name == "CONTENT-LENGTH") {
        contentLength = firstNumber(value);
        hasContentLength = true;
    }
    return line.isEmpty() || line == "\n" || line == "\r\n";
}

bool ResponseHead::isRedirect() const {
    static constexpr int followed[] = {300, 301, 302, 303, 307, 308};
    return hasLocation && !location.trimmed().isEmpty() &&
           std::find(std::begin(followed), std::end(followed), status) != std::end(followed);
}

HttpMethod redirectedMethod(HttpMethod method, int status) {
    if (status == 303 && method != HttpMethod::Head)
        return HttpMethod::Get;
    if ((status == 301 || status == 302) && method == HttpMethod::Post)
        return HttpMethod::Get;
    return method;
}

void checkRedirectTarget(const QByteArray& url) {
    const auto refuse = [&url](const char* why) {
        throw SocketError(
            QStringLiteral("%1: %2").arg(QLatin1String(why), QString::fromLatin1(url.left(200))),
            TransferFailure::Unusable);
    };
    const UrlParts parts = splitUrl(url);
    const QByteArray scheme = parts.scheme.toLower();
    if (scheme != "http" && scheme != "https")
        refuse("Redirect to another scheme");
    if (parts.authority.contains('@'))
        refuse("Redirect to an address with user info");
    QByteArray authority = parts.authority;
    if (authority.startsWith('[') &&
        (!takeBracketedAddress(authority) || !(authority.isEmpty() || authority[0] == ':')))
        refuse("Redirect to a bad IPv6 address");
    const qsizetype colon = authority.lastIndexOf(':');
    if (colon >= 0) {
        const QByteArray port = authority.mid(colon + 1);
        bool number = !port.isEmpty() && std::all_of(port.begin(), port.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
        if (!number || port.size() > 5 || port.toInt() < 1 || port.toInt() > 65535)
            refuse("Redirect to a port outside 1 to 65535");
    }
    if (parts.authority.isEmpty())
        refuse("Redirect to an address without a host");
    if (requestLineBytes(parts.path).size() + (parts.hasQuery ? 1 + parts.query.size() : 0) >
        MaxRequestTarget)
        refuse("Redirect to a target longer than 8192 bytes");
}

QByteArray tunnelRequest(const QByteArray& target, const QByteArray& proxyCredentials) {
    QByteArray request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
    if (!proxyCredentials.isEmpty())
        request += "Proxy-Authorization: " + proxyCredentials + "\r\n";
    return request + "\r\n";
}

void checkTunnelAnswer(const QByteArray& statusLine, const QByteArray& target) {
    const int code = statusCode(statusLine);
    if (code >= 200 && code <= 299)
        return;
    throw SocketError(QStringLiteral("Proxy refused the tunnel to %1: %2")
                          .arg(QString::fromLatin1(target),
                               statusLine.isEmpty()
                                   ? QStringLiteral("no answer")
                                   : QString::fromLatin1(withoutLineEnd(statusLine))),
                      TransferFailure::Proxy);
}

QByteArray resolveUrl(const QByteArray& base, const QByteArray& reference) {
    const QByteArray trimmed = reference.trimmed();
    const UrlParts ref = splitUrl(trimmed);
    // An absolute reference is taken as it is.
    if (!ref.scheme.isEmpty()) {
        const qsizetype hash = trimmed.indexOf('#');
        return hash < 0 ? trimmed : trimmed.left(hash);
    }
    const UrlParts from = splitUrl(base);
    UrlParts target = from;
    if (ref.hasAuthority) {
        target.authority = ref.authority;
        target.path = removeDotSegments(ref.path);
        target.hasQuery = ref.hasQuery;
        target.query = ref.query;
    } else if (ref.path.isEmpty()) {
        if (ref.hasQuery) {
            target.hasQuery = true;
            target.query = ref.query;
        }
    } else {
        if (ref.path.startsWith('/')) {
            target.path = removeDotSegments(ref.path);
        } else {
            const qsizetype slash = from.path.lastIndexOf('/');
            const QByteArray directory = slash < 0 ? QByteArray("/") : from.path.left(slash + 1);
            target.path = removeDotSegments(directory + ref.path);
        }
        target.hasQuery = ref.hasQuery;
        target.query = ref.query;
    }
    QByteArray url = target.scheme + "://" + target.authority;
    url += target.path.isEmpty() ? QByteArray("/") : target.path;
    if (target.hasQuery)
        url += '?' + target.query;
    return url;
}
