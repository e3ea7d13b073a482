#include "net/HttpClient.h"

#include "net/UrlEncoder.h"
#include "platform/Exception.h"

#include <QFile>
#include <QScopeGuard>

#include <optional>

namespace {

QString localFileName(const QByteArray& name) {
    return QFile::decodeName(name);
}

} // namespace

HttpClient::HttpClient() = default;

HttpClient::~HttpClient() = default;

void HttpClient::abort() {
    m_lookupDone = true;
    cancel();
}

// --- commands -------------------------------------------------------------------------------

void HttpClient::run(Method method, const QByteArray& url) {
    m_currentMethod = method;
    m_url = url;
    executeCommand();
}

void HttpClient::get(const QByteArray& url) {
    run(Method::Get, url);
}

void HttpClient::options(const QByteArray& url) {
    run(Method::Options, url);
}

void HttpClient::head(const QByteArray& url) {
    run(Method::Head, url);
}

void HttpClient::deleteResource(const QByteArray& url) {
    run(Method::Delete, url);
}

void HttpClient::post(const QByteArray& url, const QByteArray& data) {
    m_sendData = data;
    if (m_encodePostData && !dataFromFile) {
        UrlEncoder encoder;
        encoder.input = data;
        m_sendData = encoder.encode();
    }
    run(Method::Post, url);
}

void HttpClient::put(const QByteArray& url, const QByteArray& data) {
    m_sendData = data;
    run(Method::Put, url);
}

void HttpClient::patch(const QByteArray& url, const QByteArray& data) {
    m_sendData = data;
    run(Method::Patch, url);
}

void HttpClient::trace(const QByteArray& url, const QByteArray& data) {
    m_sendData = data;
    run(Method::Trace, url);
}

void HttpClient::copy(const QByteArray& url, const QByteArray& target) {
    m_uriValue = target;
    run(Method::Copy, url);
}

void HttpClient::move(const QByteArray& url, const QByteArray& target) {
    m_uriValue = target;
    run(Method::Move, url);
}

void HttpClient::link(const QByteArray& url, const QByteArray& link) {
    m_uriValue = link;
    m_sendData = "Send.dat";
    run(Method::Link, url);
}

void HttpClient::unlink(const QByteArray& url, const QByteArray& link) {
    m_uriValue = link;
    m_sendData = "Send.dat";
    run(Method::Unlink, url);
}

// link() and unlink() carry no data, so they announce none either.
bool HttpClient::sendsData() const {
    return m_requestMethod == Method::Post || m_requestMethod == Method::Put ||
           m_requestMethod == Method::Patch || m_requestMethod == Method::Trace;
}

// --- the exchange ---------------------------------------------------------------------------

void HttpClient::executeCommand() {
    startDeadline(deadline);
    const auto deadlineEnd = qScopeGuard([this] { endDeadline(); });
    m_requestMethod = m_currentMethod;
    for (int redirects = 0;; ++redirects) {
        parseUrl();
        chooseRoute();
        buildRequestHeader();
        if (onAboutToSend)
            onAboutToSend(this);
        try {
            openConnection();
            sendRequest();
            replyNumber = 0;
            readResponseHeader();
            for (const QByteArray& cookie : m_response.setCookies)
                m_cookies.store(origin(), cookie);
            if (bodyToFile)
                captureFile(body);
            else
                captureString(body, -1);
            if (replyNumber <= 298) {
                if (onSuccess)
                    onSuccess(m_currentMethod);
                reportStatus(2, "Transaction Completed");
            } else if (replyNumber >= 400 && onFailure) {
                onFailure(m_currentMethod);
            }
        } catch (...) {
            try {
                disconnectFromHost();
            } catch (...) {
            }
            throw;
        }
        disconnectFromHost();

        if (replyNumber == 401 && onAuthenticationNeeded)
            onAuthenticationNeeded(this);
        if (!m_response.isRedirect())
            return;
        const QByteArray answered = answeredUrl();
        m_url = m_redirectLocation;
        if (onRedirect) {
            bool handled = false;
            onRedirect(handled);
            if (handled)
                return;
        }
        if (redirects == MaxRedirects)
            throw SocketError(QStringLiteral("Too many redirects (more than %1)").arg(MaxRedirects),
                              TransferFailure::Protocol);
        m_url = resolveUrl(answered, m_url);
        checkRedirectTarget(m_url);
        m_requestMethod = redirectedMethod(m_requestMethod, replyNumber);
    }
}

QByteArray HttpClient::authority() const {
    if (host.isEmpty())
        return {};
    return authorityOf(host, port, m_secure);
}

QByteArray HttpClient::proxyAuthority() const {
    if (!proxy.isEmpty())
        return proxy + ':' + QByteArray::number(proxyPort);
    return m_route ? m_route->authority() : QByteArray();
}

QByteArray HttpClient::answeredUrl() const {
    return (m_secure ? "https://" : "http://") + authority() + m_requestPath;
}

QByteArray HttpClient::origin() const {
    return CookieJar::origin(m_secure ? "https" : "http", host, port);
}

void HttpClient::chooseRoute() {
    m_route.reset();
    if (!proxy.isEmpty())
        return;
    m_route = proxyRules.proxyFor(m_secure ? "https" : "http", host);
    refuseUnusableProxy(m_route);
    if (m_route && m_route->scheme != "http")
        throw SocketError(
            QStringLiteral("Proxy not supported: %1").arg(QString::fromLatin1(m_route->url())),
            TransferFailure::Proxy);
}

QByteArray HttpClient::connectionHost() const {
    return m_route ? m_route->host : TcpClient::connectionHost();
}

int HttpClient::connectionPort() const {
    return m_route ? m_route->port : TcpClient::connectionPort();
}

void HttpClient::openConnection() {
    try {
        connectToHost();
    } catch (const SocketError& e) {
        // A proxy that cannot be reached says nothing about the server or the network beyond.
        if (viaProxy() && e.failure() == TransferFailure::NoConnection)
            throw SocketError(e.message(), TransferFailure::Proxy);
        throw;
    }
    if (!m_secure)
        return;
    if (viaProxy())
        openTunnel();
    startTls(host, trustedCertificates);
}

// Asks the proxy for a connection to the server, which then carries TLS end to end.
void HttpClient::openTunnel() {
    const QByteArray target = hostAndPort(host, port);
    write(tunnelRequest(target, proxyCredentials(m_route)));
    const QByteArray status = readLine();
    qint64 read = status.size();
    for (QByteArray line = status; !line.isEmpty() && line != "\n" && line != "\r\n";) {
        line = readLine();
        read += line.size();
        if (read > headerCeiling)
            throw SocketError(QStringLiteral("Proxy answer too long"), TransferFailure::Proxy);
    }
    checkTunnelAnswer(status, target);
}

void HttpClient::parseUrl() {
    const RequestUrl parsed = parseRequestUrl(m_url, port);
    m_url = parsed.url;
    m_secure = parsed.secure;
    port = parsed.port;
    if (!parsed.host.isEmpty())
        host = parsed.host;
    m_requestPath = parsed.path;
}

void HttpClient::buildRequestHeader() {
    RequestHeadParts parts;
    parts.method = m_requestMethod;
    // An https request goes through the proxy's tunnel as it would go to the server. A plain one
    // names the whole URL: as given with `proxy`, as answered with a proxy of proxyRules.
    parts.target = m_requestPath;
    if (!m_secure && !proxy.isEmpty())
        parts.target = m_url;
    else if (!m_secure && m_route)
        parts.target = answeredUrl();
    parts.host = authority();
    parts.namedProxy = !m_secure && !proxy.isEmpty();
    parts.fields = headerFields;
    parts.cookies = headerFields.cookie;
    const QByteArray received = m_cookies.cookiesFor(origin());
    if (!received.isEmpty())
        parts.cookies += (parts.cookies.isEmpty() ? "" : "; ") + received;
    if (!m_secure)
        parts.proxyCredentials = proxyCredentials(m_route);
    if (m_requestMethod == Method::Copy || m_requestMethod == Method::Move)
        parts.commandLine = "URI-header: " + m_uriValue;
    else if (m_requestMethod == Method::Link || m_requestMethod == Method::Unlink)
        parts.commandLine = "Link: " + m_uriValue;
    if (sendsData()) {
        qint64 length = m_sendData.size();
        if (dataFromFile) {
            QFile file(localFileName(m_sendData));
            if (!file.open(QIODevice::ReadOnly))
                throw Exception(QStringLiteral("Cannot open file \"%1\". %2")
                                    .arg(localFileName(m_sendData), file.errorString()));
            length = file.size();
        }
        parts.contentLength = length;
    }
    m_requestHeader = ::requestHeader(parts);
}

void HttpClient::sendRequest() {
    write(m_requestHeader.text());
    writeLine(QByteArray());
    if (sendsData()) {
        if (dataFromFile)
            sendFile(m_sendData);
        else
            write(m_sendData);
    }
}

void HttpClient::readResponseHeader() {
    bytesTotal = 0;
    m_response = ResponseHead(headerCeiling);
    std::optional<QFile> file;
    if (dataFromFile) {
        file.emplace(localFileName(header));
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Exception(QStringLiteral("Cannot create file \"%1\". %2")
                                .arg(localFileName(header), file->errorString()));
    } else {
        header.clear();
    }
    for (bool complete = false; !complete;) {
        const QByteArray line = readLine();
        complete = m_response.take(line);
        replyNumber = m_response.status;
        if (file) {
            if (file->write(line) != line.size())
                throw Exception(QStringLiteral("Stream write error"));
        } else {
            header += line;
        }
    }
    bytesTotal = m_response.contentLength;
    if (m_response.hasLocation)
        m_redirectLocation = m_response.location;
}
