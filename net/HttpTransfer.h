#pragma once

#include "net/CookieJar.h"
#include "net/HttpMessage.h"
#include "net/NetworkPolicy.h"
#include "net/ProxyRules.h"
#include "net/Socks5Handshake.h"
#include "net/TransferResult.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <optional>

class ServiceHost;
class SocketStream;

// One GET at a time over the project's HTTP/1.0 client, driven by the event loop: the call
// returns at once, every wait (name lookup, connection, proxy tunnel, TLS handshake, sending,
// the answer) is a state of this object, and finished() reports the end. It sends the same bytes
// as HttpClient: a fresh connection per request, the body read until the server closes.
//
// https goes over TLS 1.2 or later (TlsSession); a request goes through the proxy the policy
// chooses for its scheme and host: an HTTP proxy (a plain request in absolute form, an https one
// through CONNECT) or a SOCKS5 one (Socks5Handshake); one that cannot be used refuses it.
// Redirects (300, 301, 302, 303, 307, 308 with a Location) are followed up to the policy's bound,
// between http and https too; the cookies that responses set go back only to the origin that set
// them. The limits bound each wait and the whole transfer, redirects included.
class HttpTransfer final : public QObject {
    Q_OBJECT
public:
    // The longest body kept; a longer one ends the transfer.
    static constexpr qint64 MaxBodyBytes = 16 * 1024 * 1024;

    explicit HttpTransfer(QObject* parent = nullptr);
    ~HttpTransfer() override;
    Q_DISABLE_COPY_MOVE(HttpTransfer)

    // Lines every request carries; by default none.
    RequestHeaderFields headerFields;
    // The proxies and the trust store of the transfers that start from now on.
    void setPolicy(const NetworkPolicy& policy);

    // GETs target (the path and query as they go on the wire, after the server's path prefix)
    // from the server. A transfer still running is dropped first, without a finished() of its
    // own.
    void get(const ServiceHost& server, const QByteArray& target, TransferLimits limits);
    // GETs an absolute URL.
    void get(const QByteArray& url, TransferLimits limits);
    // Ends the running transfer at once; finished() does not follow.
    void abort();
    bool isRunning() const { return m_state != State::Idle; }

    // The request header of the last request as it was sent, with its empty line.
    const QByteArray& requestHeader() const { return m_requestHeader; }

signals:
    // Never emitted during a call of this object.
    void finished(const TransferResult& result);

private:
    enum class State {
        Idle,
        Connecting,
        Socks,
        Tunnelling,
        Handshaking,
        Sending,
        ReadingHead,
        ReadingBody
    };

    template <class F> void start(TransferLimits limits, F&& makeUrl);
    void startRequest(const RequestUrl& url);
    void handleConnected();
    void handleEncrypted();
    void handleWritten();
    void handleReadyRead();
    void handleStreamFailure(TransferFailure failure, const QString& message);
    void handleTimeout();
    // Takes the complete lines of what came; at the end of the connection an unfinished line is
    // dropped and an empty one stands for the end.
    QList<QByteArray> takeLines();
    void readTunnelAnswer();
    void readSocksAnswer();
    void startOnPath();
    void readHead();
    void readBody();
    void endResponse();
    void enter(State state);
    // Runs a step; what it raises ends the transfer.
    template <class F> void step(F&& work);
    void finish(TransferResult result);
    void fail(TransferFailure failure, const QString& message);
    QByteArray answeredUrl() const;
    // "host:port" of the server, as a proxy's tunnel is asked for.
    QByteArray tunnelTarget() const;
    QByteArray authority() const;

    NetworkPolicy m_policy;
    SocketStream* m_stream;
    CookieJar m_cookies;
    QTimer m_waitTimer;
    QTimer m_deadlineTimer;
    State m_state = State::Idle;
    // Counts the transfers, so that an end left behind for the event loop is recognised.
    quint64 m_serial = 0;
    // Set while a public call runs: no signal is emitted then.
    bool m_inCall = false;
    TransferLimits m_limits;
    RequestUrl m_url;
    std::optional<ProxyServer> m_route;
    std::optional<Socks5Handshake> m_socks;
    int m_redirects = 0;
    QByteArray m_requestHeader;
    QByteArray m_pending;
    bool m_tunnelAnswered = false;
    QByteArray m_tunnelStatus;
    qint64 m_tunnelRead = 0;
    ResponseHead m_response;
    QByteArray m_body;
};
