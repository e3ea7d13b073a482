#pragma once

#include "net/SocketErrors.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;
class TlsSession;

// One TCP connection to a server (IPv4 or IPv6, non-blocking), driven by the thread's event loop.
// Every step — the name lookup, the connection, the TLS handshake, sending, receiving — is started
// by a call that returns at once and ends in a signal; no call waits, and no signal is emitted
// during a call. After failed() or close() the stream is closed and may connect anew.
class SocketStream final : public QObject {
    Q_OBJECT
public:
    explicit SocketStream(QObject* parent = nullptr);
    ~SocketStream() override;
    Q_DISABLE_COPY_MOVE(SocketStream)

    // Closes what is open, looks the host up (an IPv4 or IPv6 address, without brackets, is
    // taken as it is) and connects to port, trying its addresses in turn: connected() or
    // failed().
    void connectToHost(const QByteArray& host, int port);
    // Makes the open connection a TLS connection to serverName (see TlsSession): encrypted() or
    // failed(). From then on every byte sent and received is encrypted.
    void startTls(const QByteArray& serverName, const QByteArray& trustedCertificates);
    // Sends the bytes after those still queued: written() once the queue is empty.
    void write(const QByteArray& bytes);
    // The bytes received so far that were not taken yet; they are the caller's from now on.
    QByteArray takeReceived();
    // Whether the server has ended the connection (after the bytes received).
    bool atEnd() const { return m_atEnd; }
    // Whether it ended a TLS connection without a close_notify, so that nothing says the bytes
    // received were all it sent.
    bool closedWithoutNotice() const { return m_closedWithoutNotice; }
    bool isOpen() const { return m_state != State::Closed; }
    // Closes the connection at once, a lookup or connection attempt too; no signal follows.
    void close();

signals:
    void connected();
    void encrypted();
    // Every byte handed to write() has been sent.
    void written();
    // Bytes arrived (takeReceived()), or the server ended the connection (atEnd()).
    void readyRead();
    void failed(TransferFailure failure, const QString& message);

private:
    enum class State { Closed, LookingUp, Connecting, Handshaking, Open };
    // What a TLS operation waits for before it can go on.
    enum class Wait { Nothing, Readable, Writable };

    void connectToNext(quint64 attempt);
    void handleConnected();
    // Does whatever the state allows now: the handshake, sending, receiving.
    void drive();
    // Calls drive() from the event loop, once however often it is asked.
    void driveSoon();
    void arm();
    // Sends what is queued; false when the stream failed or was closed meanwhile.
    bool sendQueued();
    bool receiveSome();
    void fail(TransferFailure failure, const QString& message);
    // The failure from the event loop, for a step that fails within the call that starts it.
    void failSoon(TransferFailure failure, const QString& message);
    void failOnSocketError(int errorNo);
    void closeSocket();

    State m_state = State::Closed;
    int m_socket = -1;
    int m_port = 0;
    // The addresses not tried yet.
    QList<QHostAddress> m_addresses;
    // Counts the connections, so that an answer of an earlier one is recognised.
    quint64 m_attempt = 0;
    int m_lookup = -1;
    std::unique_ptr<TlsSession> m_tls;
    Wait m_handshakeWait = Wait::Nothing;
    Wait m_sendWait = Wait::Nothing;
    Wait m_receiveWait = Wait::Nothing;
    QByteArray m_queue;
    bool m_sending = false;
    QByteArray m_received;
    bool m_atEnd = false;
    bool m_closedWithoutNotice = false;
    bool m_driveQueued = false;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
};
