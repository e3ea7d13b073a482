#include "net/SocketStream.h"

#include "net/HostResolver.h"
#include "net/TlsSession.h"

#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Received bytes taken in one turn of the event loop before the others get theirs: a server
// that sends without pause cannot hold the loop.
constexpr qsizetype ReceivedPerTurn = 256 * 1024;

constexpr int NotConnected = 10057;

} // namespace

SocketStream::SocketStream(QObject* parent)
    : QObject(parent) {}

SocketStream::~SocketStream() {
    close();
}

void SocketStream::connectToHost(const QByteArray& host, int port) {
    close();
    m_port = port;
    m_state = State::LookingUp;
    const quint64 attempt = m_attempt;
    in_addr ipv4{};
    in6_addr ipv6{};
    if (!host.contains('\0') && ::inet_aton(host.constData(), &ipv4) != 0) {
        m_addresses = {QHostAddress(ntohl(ipv4.s_addr))};
        connectToNext(attempt);
        return;
    }
    if (!host.contains('\0') && ::inet_pton(AF_INET6, host.constData(), &ipv6) == 1) {
        m_addresses = {QHostAddress(ipv6.s6_addr)};
        connectToNext(attempt);
        return;
    }
    m_lookup = hostResolver().lookUp(
        QString::fromUtf8(host), this, [this, attempt](const QList<QHostAddress>& addresses) {
            if (attempt != m_attempt)
                return;
            m_lookup = -1;
            m_addresses = addresses;
            m_addresses.removeIf([](const QHostAddress& address) {
                return address.protocol() != QAbstractSocket::IPv4Protocol &&
                       address.protocol() != QAbstractSocket::IPv6Protocol;
            });
            if (m_addresses.isEmpty())
                fail(TransferFailure::NoConnection, QStringLiteral("Null Remote Address"));
            else
                connectToNext(attempt);
        });
}

// Connects to the next address of the host, as curl does: each in the order the lookup gave,
// until one takes the connection.
void SocketStream::connectToNext(quint64 attempt) {
    closeSocket();
    m_state = State::LookingUp;
    const QHostAddress address = m_addresses.takeFirst();
    const bool ipv6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    const int fd =
        ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        // A family the system lacks, say: the next address may do.
        const int errorNo = lastSocketError();
        if (!m_addresses.isEmpty())
            connectToNext(attempt);
        else
            failSoon(failureOf(errorNo), socketErrorText(errorNo));
        return;
    }
    m_socket = fd;
    // Level-triggered, so each is switched off when it fires and armed again by arm() while
    // the state waits for it.
    m_readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    m_writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    QSocketNotifier* reader = m_readNotifier;
    QSocketNotifier* writer = m_writeNotifier;
    connect(reader, &QSocketNotifier::activated, this, [this, reader, attempt] {
        reader->setEnabled(false);
        if (attempt == m_attempt)
            drive();
    });
    connect(writer, &QSocketNotifier::activated, this, [this, writer, attempt] {
        writer->setEnabled(false);
        if (attempt != m_attempt)
            return;
        if (m_state == State::Connecting)
            handleConnected();
        else
            drive();
    });

    sockaddr_storage target{};
    socklen_t length = 0;
    if (ipv6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&target);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(static_cast<quint16>(m_port));
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(in6->sin6_addr.s6_addr, bytes.c, sizeof bytes.c);
        in6->sin6_scope_id = address.scopeId().toUInt();
        length = sizeof(sockaddr_in6);
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&target);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(static_cast<quint16>(m_port));
        in4->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), length) == 0 ||
        errno == EINPROGRESS || errno == EINTR) {
        // Also a connection made at once is reported through the write notifier.
        m_state = State::Connecting;
        arm();
    } else if (!m_addresses.isEmpty()) {
        connectToNext(attempt);
    } else if (isConnectOutcome(errno)) {
        failSoon(TransferFailure::NoConnection, QStringLiteral("Connection Failed"));
    } else {
        const int errorNo = lastSocketError();
        failSoon(failureOf(errorNo), socketErrorText(errorNo));
    }
}

void SocketStream::handleConnected() {
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    if (error != 0) {
        if (!m_addresses.isEmpty())
            connectToNext(m_attempt);
        else
            fail(TransferFailure::NoConnection, QStringLiteral("Connection Failed"));
        return;
    }
    m_state = State::Open;
    arm();
    emit connected();
}

void SocketStream::startTls(const QByteArray& serverName, const QByteArray& trustedCertificates) {
    if (m_state != State::Open) {
        failSoon(TransferFailure::Other, socketErrorText(NotConnected));
        return;
    }
    try {
        m_tls = std::make_unique<TlsSession>(m_socket, serverName, trustedCertificates);
    } catch (const SocketError& e) {
        failSoon(e.failure(), e.message());
        return;
    }
    m_state = State::Handshaking;
    m_handshakeWait = Wait::Nothing;
    driveSoon();
}

void SocketStream::write(const QByteArray& bytes) {
    m_queue += bytes;
    m_sending = true;
    driveSoon();
}

QByteArray SocketStream::takeReceived() {
    return std::exchange(m_received, QByteArray());
}

void SocketStream::close() {
    ++m_attempt;
    if (m_lookup != -1) {
        hostResolver().abort(m_lookup);
        m_lookup = -1;
    }
    closeSocket();
    m_addresses.clear();
    m_state = State::Closed;
    m_handshakeWait = m_sendWait = m_receiveWait = Wait::Nothing;
    m_queue.clear();
    m_sending = false;
    m_received.clear();
    m_atEnd = false;
    m_closedWithoutNotice = false;
}

void SocketStream::closeSocket() {
    m_tls.reset();
    // A notifier may be the one whose signal runs now: it goes once that has returned.
    for (QSocketNotifier** notifier : {&m_readNotifier, &m_writeNotifier}) {
        if (*notifier) {
            (*notifier)->setEnabled(false);
            (*notifier)->deleteLater();
            *notifier = nullptr;
        }
    }
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
}

// --- driving ------------------------------------------------------------------------------------

void SocketStream::driveSoon() {
    if (m_driveQueued)
        return;
    m_driveQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_driveQueued = false;
        drive();
    });
}

void SocketStream::drive() {
    const quint64 attempt = m_attempt;
    try {
        if (m_state == State::Handshaking) {
            const TlsSession::Need need = m_tls->handshake();
            if (need != TlsSession::Need::Nothing) {
                m_handshakeWait =
                    need == TlsSession::Need::Readable ? Wait::Readable : Wait::Writable;
                arm();
                return;
            }
            m_handshakeWait = Wait::Nothing;
            m_state = State::Open;
            emit encrypted();
            if (attempt != m_attempt)
                return;
        }
        if (m_state != State::Open)
            return;
        if (!sendQueued() || !receiveSome())
            return;
    } catch (const SocketError& e) {
        if (attempt == m_attempt)
            fail(e.failure(), e.message());
        return;
    }
    arm();
}

bool SocketStream::sendQueued() {
    const quint64 attempt = m_attempt;
    while (!m_queue.isEmpty()) {
        qsizetype sent = 0;
        if (m_tls) {
            TlsSession::Need need = TlsSession::Need::Nothing;
            sent = m_tls->write(m_queue.constData(), m_queue.size(), need);
            if (sent < 0) {
                m_sendWait = need == TlsSession::Need::Readable ? Wait::Readable : Wait::Writable;
                return true;
            }
        } else {
            sent = ::send(m_socket, m_queue.constData(), size_t(m_queue.size()), MSG_NOSIGNAL);
            if (sent < 0) {
                if (errno == EAGAIN || errno == EINTR) {
                    m_sendWait = Wait::Writable;
                    return true;
                }
                failOnSocketError(lastSocketError());
                return false;
            }
        }
        m_sendWait = Wait::Nothing;
        m_queue.remove(0, sent);
    }
    if (!m_sending)
        return true;
    m_sending = false;
    emit written();
    return attempt == m_attempt;
}

bool SocketStream::receiveSome() {
    if (m_atEnd)
        return true;
    const quint64 attempt = m_attempt;
    qsizetype taken = 0;
    bool ended = false;
    char buffer[16384];
    while (taken < ReceivedPerTurn) {
        qsizetype count = 0;
        if (m_tls) {
            TlsSession::Need need = TlsSession::Need::Nothing;
            count = m_tls->read(buffer, sizeof buffer, /*peek=*/false, need);
            if (count < 0) {
                m_receiveWait =
                    need == TlsSession::Need::Writable ? Wait::Writable : Wait::Readable;
                break;
            }
        } else {
            count = ::recv(m_socket, buffer, sizeof buffer, 0);
            if (count < 0) {
                if (errno == EAGAIN || errno == EINTR) {
                    m_receiveWait = Wait::Readable;
                    break;
                }
                const int errorNo = lastSocketError();
                if (errorNo != NotConnected) {
                    failOnSocketError(errorNo);
                    return false;
                }
                count = 0;
            }
        }
        if (count == 0) {
            m_atEnd = ended = true;
            m_closedWithoutNotice = m_tls && m_tls->closedWithoutNotice();
            break;
        }
        m_receiveWait = Wait::Nothing;
        m_received.append(buffer, count);
        taken += count;
    }
    // More may be waiting, also decrypted bytes that the socket no longer shows as readable.
    if (taken >= ReceivedPerTurn)
        driveSoon();
    if (taken == 0 && !ended)
        return true;
    emit readyRead();
    return attempt == m_attempt;
}

void SocketStream::arm() {
    if (!m_readNotifier || !m_writeNotifier)
        return;
    bool read = false;
    bool write = false;
    switch (m_state) {
    case State::Connecting:
        write = true;
        break;
    case State::Handshaking:
        read = m_handshakeWait == Wait::Readable;
        write = m_handshakeWait == Wait::Writable;
        break;
    case State::Open:
        read = (!m_atEnd && m_receiveWait != Wait::Writable) || m_sendWait == Wait::Readable;
        write =
            (!m_queue.isEmpty() && m_sendWait != Wait::Readable) || m_receiveWait == Wait::Writable;
        break;
    case State::Closed:
    case State::LookingUp:
        break;
    }
    m_readNotifier->setEnabled(read);
    m_writeNotifier->setEnabled(write);
}

// --- failures -----------------------------------------------------------------------------------

void SocketStream::fail(TransferFailure failure, const QString& message) {
    close();
    emit failed(failure, message);
}

void SocketStream::failSoon(TransferFailure failure, const QString& message) {
    const quint64 attempt = m_attempt;
    closeSocket();
    QTimer::singleShot(0, this, [this, attempt, failure, message] {
        if (attempt == m_attempt)
            fail(failure, message);
    });
}

void SocketStream::failOnSocketError(int errorNo) {
    fail(failureOf(errorNo), socketErrorText(errorNo));
}
