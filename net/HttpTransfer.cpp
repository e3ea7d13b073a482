#include "net/HttpTransfer.h"

#include "net/ServiceHost.h"
#include "net/SocketStream.h"
#include "net/Socks5Handshake.h"
#include "platform/Exception.h"

#include <algorithm>

HttpTransfer::HttpTransfer(QObject* parent)
    : QObject(parent)
    , m_stream(new SocketStream(this)) {
    for (QTimer* timer : {&m_waitTimer, &m_deadlineTimer}) {
        timer->setSingleShot(true);
        // A coarse timer may fire 5 % late: a 60-second limit would grow by 3 seconds.
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, [this] { handleTimeout(); });
    }
    connect(m_stream, &SocketStream::connected, this, [this] { handleConnected(); });
    connect(m_stream, &SocketStream::encrypted, this, [this] { handleEncrypted(); });
    connect(m_stream, &SocketStream::written, this, [this] { handleWritten(); });
    connect(m_stream, &SocketStream::readyRead, this, [this] { handleReadyRead(); });
    connect(m_stream, &SocketStream::failed, this,
            [this](TransferFailure failure, const QString& message) {
                handleStreamFailure(failure, message);
            });
}

HttpTransfer::~HttpTransfer() = default;

void HttpTransfer::setPolicy(const NetworkPolicy& policy) {
    m_policy = policy;
}

void HttpTransfer::get(const ServiceHost& server, const QByteArray& target, TransferLimits limits) {
    start(limits, [&] {
        RequestUrl url;
        url.secure = server.isSecure();
        url.host = server.host().toUtf8();
        url.port = server.port();
        url.path = server.pathPrefix().toUtf8() + target;
        url.url = server.url(QString()).toUtf8() + target;
        return url;
    });
}

void HttpTransfer::get(const QByteArray& url, TransferLimits limits) {
    start(limits, [&] { return parseRequestUrl(url, 80); });
}

template <class F> void HttpTransfer::start(TransferLimits limits, F&& makeUrl) {
    abort();
    m_limits = limits;
    m_redirects = 0;
    m_url = RequestUrl();
    m_route.reset();
    m_response = ResponseHead();
    if (limits.deadline > 0)
        m_deadlineTimer.start(limits.deadline);
    m_inCall = true;
    enter(State::Connecting);
    step([&] { startRequest(makeUrl()); });
    m_inCall = false;
}

void HttpTransfer::abort() {
    ++m_serial;
    m_stream->close();
    m_waitTimer.stop();
    m_deadlineTimer.stop();
    m_state = State::Idle;
}

// One request of the transfer: the first, or the next after a redirect. What cannot be sent is
// reported from the event loop like any other failure.
void HttpTransfer::startRequest(const RequestUrl& url) {
    const QByteArray lastHost = m_url.host;
    m_url = url;
    // A URL that names no host stays on the last one.
    if (m_url.host.isEmpty())
        m_url.host = lastHost;
    m_response = ResponseHead();
    m_body.clear();
    m_pending.clear();
    m_tunnelAnswered = false;
    m_tunnelStatus.clear();
    m_tunnelRead = 0;
    m_socks.reset();
    enter(State::Connecting);
    step([&] {
        m_route = m_policy.proxies.proxyFor(m_url.secure ? "https" : "http", m_url.host);
        refuseUnusableProxy(m_route);
        const bool httpProxy = m_route && m_route->scheme == "http";
        RequestHeadParts parts;
        // An https request goes through the proxy's tunnel as it would go to the server, and
        // every request through a SOCKS proxy; a plain one through an HTTP proxy names the
        // whole URL.
        parts.target = !m_url.secure && httpProxy ? answeredUrl() : m_url.path;
        parts.host = authority();
        parts.fields = headerFields;
        parts.cookies = headerFields.cookie;
        const QByteArray received = m_cookies.cookiesFor(
            CookieJar::origin(m_url.secure ? "https" : "http", m_url.host, m_url.port));
        if (!received.isEmpty())
            parts.cookies += (parts.cookies.isEmpty() ? "" : "; ") + received;
        if (!m_url.secure && httpProxy)
            parts.proxyCredentials = proxyCredentials(m_route);
        m_requestHeader = ::requestHeader(parts).text() + "\r\n";
        if (m_route)
            m_stream->connectToHost(m_route->host, m_route->port);
        else
            m_stream->connectToHost(m_url.host, m_url.port);
    });
}

void HttpTransfer::handleConnected() {
    step([&] {
        if (m_route && m_route->scheme != "http") {
            enter(State::Socks);
            m_socks.emplace(m_url.host, m_url.port, m_route->userName, m_route->password);
            m_stream->write(m_socks->greeting());
        } else if (!m_url.secure) {
            enter(State::Sending);
            m_stream->write(m_requestHeader);
        } else if (m_route) {
            enter(State::Tunnelling);
            m_stream->write(tunnelRequest(tunnelTarget(), proxyCredentials(m_route)));
        } else {
            enter(State::Handshaking);
            m_stream->startTls(m_url.host, m_policy.trustedCertificates);
        }
    });
}

void HttpTransfer::handleEncrypted() {
    enter(State::Sending);
    m_stream->write(m_requestHeader);
}

// The way to the server is open, directly or through a proxy: a secure request starts TLS, a
// plain one is sent.
void HttpTransfer::startOnPath() {
    m_pending.clear();
    if (m_url.secure) {
        enter(State::Handshaking);
        m_stream->startTls(m_url.host, m_policy.trustedCertificates);
    } else {
        enter(State::Sending);
        m_stream->write(m_requestHeader);
    }
}

void HttpTransfer::handleWritten() {
    // The tunnel's request is out: its answer is read as it comes.
    if (m_state != State::Sending)
        return;
    enter(State::ReadingHead);
    // What the server sent before the request was out waits already.
    step([&] { readHead(); });
}

void HttpTransfer::handleReadyRead() {
    m_pending += m_stream->takeReceived();
    // Every byte that comes ends a wait: the next one may take as long again.
    enter(m_state);
    step([&] {
        switch (m_state) {
        case State::Socks:
            readSocksAnswer();
            break;
        case State::Tunnelling:
            readTunnelAnswer();
            break;
        case State::ReadingHead:
            readHead();
            break;
        case State::ReadingBody:
            readBody();
            break;
        case State::Idle:
        case State::Connecting:
        case State::Handshaking:
        case State::Sending:
            break;
        }
    });
}

void HttpTransfer::handleStreamFailure(TransferFailure failure, const QString& message) {
    // A proxy that cannot be reached says nothing about the server or the network beyond it.
    if ((m_state == State::Connecting || m_state == State::Socks) && m_route &&
        failure == TransferFailure::NoConnection)
        failure = TransferFailure::Proxy;
    fail(failure, message);
}

void HttpTransfer::handleTimeout() {
    QString what;
    switch (m_state) {
    case State::Idle:
        return;
    case State::Connecting:
        what = QStringLiteral("Connection Timed out");
        break;
    case State::Handshaking:
        what = QStringLiteral("Socket handshake aborted");
        break;
    case State::Sending:
        what = QStringLiteral("Socket send aborted");
        break;
    case State::Socks:
    case State::Tunnelling:
    case State::ReadingHead:
        what = QStringLiteral("Socket readln aborted");
        break;
    case State::ReadingBody:
        what = QStringLiteral("Socket capture aborted");
        break;
    }
    fail(TransferFailure::TimedOut, what);
}

// --- reading ------------------------------------------------------------------------------------

QList<QByteArray> HttpTransfer::takeLines() {
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype end; (end = m_pending.indexOf('\n', start)) >= 0; start = end + 1) {
        if (end + 1 - start > MaxLineLength)
            throw AbortedError(QStringLiteral("Socket readln aborted"), TransferFailure::Protocol);
        lines << m_pending.mid(start, end + 1 - start);
    }
    m_pending.remove(0, start);
    if (m_pending.size() > MaxLineLength)
        throw AbortedError(QStringLiteral("Socket readln aborted"), TransferFailure::Protocol);
    if (m_stream->atEnd()) {
        m_pending.clear();
        lines << QByteArray();
    }
    return lines;
}

void HttpTransfer::readTunnelAnswer() {
    for (const QByteArray& line : takeLines()) {
        m_tunnelRead += line.size();
        if (m_tunnelRead > DefaultHeaderCeiling)
            throw SocketError(QStringLiteral("Proxy answer too long"), TransferFailure::Proxy);
        if (!m_tunnelAnswered) {
            m_tunnelAnswered = true;
            m_tunnelStatus = line;
        }
        if (line.isEmpty() || line == "\n" || line == "\r\n") {
            checkTunnelAnswer(m_tunnelStatus, tunnelTarget());
            startOnPath();
            return;
        }
    }
}

void HttpTransfer::readSocksAnswer() {
    const Socks5Handshake::Step next = m_socks->take(m_pending);
    if (next.done) {
        startOnPath();
    } else if (!next.send.isEmpty()) {
        m_stream->write(next.send);
    } else if (m_stream->atEnd()) {
        throw SocketError(QStringLiteral("SOCKS5 proxy: the connection ended"),
                          TransferFailure::Proxy);
    }
}

void HttpTransfer::readHead() {
    // Only whole lines: the body after the header stays for readBody().
    while (m_state == State::ReadingHead) {
        const qsizetype end = m_pending.indexOf('\n');
        QByteArray line;
        if (end >= 0) {
            if (end + 1 > MaxLineLength)
                throw AbortedError(QStringLiteral("Socket readln aborted"),
                                   TransferFailure::Protocol);
            line = m_pending.left(end + 1);
            m_pending.remove(0, end + 1);
        } else if (m_pending.size() > MaxLineLength) {
            throw AbortedError(QStringLiteral("Socket readln aborted"), TransferFailure::Protocol);
        } else if (m_stream->atEnd()) {
            // The end of the connection ends the header; an unfinished line is dropped.
            m_pending.clear();
        } else {
            return;
        }
        if (m_response.take(line)) {
            for (const QByteArray& cookie : std::as_const(m_response.setCookies))
                m_cookies.store(
                    CookieJar::origin(m_url.secure ? "https" : "http", m_url.host, m_url.port),
                    cookie);
            enter(State::ReadingBody);
            readBody();
        }
    }
}

void HttpTransfer::readBody() {
    if (m_body.size() + m_pending.size() > MaxBodyBytes)
        throw AbortedError(QStringLiteral("Socket capture aborted"), TransferFailure::Protocol);
    m_body += std::exchange(m_pending, QByteArray());
    if (!m_stream->atEnd())
        return;
    // A body is whole when it has the length announced; without one, when the connection ended
    // as it should (a secure one with its close_notify).
    if (m_response.hasContentLength ? m_body.size() < m_response.contentLength
                                    : m_stream->closedWithoutNotice())
        throw SocketError(
            m_response.hasContentLength
                ? QStringLiteral("Answer cut short: %1 of %2 bytes")
                      .arg(m_body.size())
                      .arg(m_response.contentLength)
                : QStringLiteral("Answer cut short: the secure connection ended without notice"),
            TransferFailure::Truncated);
    endResponse();
}

// The server closed the connection: the answer is whole, or it points elsewhere.
void HttpTransfer::endResponse() {
    m_stream->close();
    if (!m_response.isRedirect()) {
        TransferResult result;
        result.httpStatus = m_response.status;
        if (m_response.status == 407 && m_route && !m_url.secure) {
            // The proxy would not pass the request on: the server never saw it.
            result.failure = TransferFailure::Proxy;
            result.errorText =
                QStringLiteral("Proxy refused the request to %1: %2")
                    .arg(QString::fromLatin1(authority()),
                         QString::fromLatin1(withoutLineEnd(m_response.text.split('\n').front())));
        } else if (m_response.status >= 400) {
            result.failure = TransferFailure::HttpStatus;
            result.errorText = QStringLiteral("HTTP status %1").arg(m_response.status);
        }
        result.data = std::exchange(m_body, QByteArray());
        finish(std::move(result));
        return;
    }
    if (m_redirects == NetworkPolicy::MaxRedirects)
        throw SocketError(
            QStringLiteral("Too many redirects (more than %1)").arg(NetworkPolicy::MaxRedirects),
            TransferFailure::Protocol);
    ++m_redirects;
    const QByteArray next = resolveUrl(answeredUrl(), m_response.location);
    checkRedirectTarget(next);
    startRequest(parseRequestUrl(next, m_url.port));
}

// --- states and ends ----------------------------------------------------------------------------

void HttpTransfer::enter(State state) {
    m_state = state;
    if (m_limits.waitTimeout > 0)
        m_waitTimer.start(m_limits.waitTimeout);
}

template <class F> void HttpTransfer::step(F&& work) {
    try {
        work();
    } catch (const SocketError& e) {
        fail(e.failure(), e.message());
    } catch (const std::exception& e) {
        fail(TransferFailure::Other, exceptionMessage(e));
    }
}

void HttpTransfer::fail(TransferFailure failure, const QString& message) {
    TransferResult result;
    result.failure = failure;
    result.errorText = message;
    result.httpStatus = m_response.status;
    finish(std::move(result));
}

void HttpTransfer::finish(TransferResult result) {
    if (m_state == State::Idle)
        return;
    result.server = authority();
    if (m_route)
        result.proxy = m_route->isUsable() ? m_route->authority() : m_route->variable;
    abort();
    if (!m_inCall) {
        emit finished(result);
        return;
    }
    // A request that could not even start ends from the event loop, as every other does.
    m_state = State::Connecting;
    const quint64 serial = m_serial;
    QTimer::singleShot(0, this, [this, serial, result] {
        if (serial != m_serial)
            return;
        m_state = State::Idle;
        emit finished(result);
    });
}

QByteArray HttpTransfer::authority() const {
    return authorityOf(m_url.host, m_url.port, m_url.secure);
}

QByteArray HttpTransfer::tunnelTarget() const {
    return hostAndPort(m_url.host, m_url.port);
}

QByteArray HttpTransfer::answeredUrl() const {
    return (m_url.secure ? "https://" : "http://") + authority() + m_url.path;
}
