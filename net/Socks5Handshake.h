#pragma once

#include <QByteArray>

// The client's side of a SOCKS5 handshake (RFC 1928, with RFC 1929's user name and password
// when the proxy variable names a user): the bytes to send and what the proxy's answers mean.
// The target goes by name and the proxy resolves it, for socks5 as for socks5h: Qt Network
// (the thumbnails) and Chromium (the pane) reach a host through SOCKS5 so, and the three go the
// same way. A refusal raises a Proxy SocketError.
class Socks5Handshake final {
public:
    Socks5Handshake(QByteArray host, int port, QByteArray userName, QByteArray password);

    // The first bytes: the ways of authentication offered.
    QByteArray greeting() const;

    struct Step {
        // What to send next; empty when nothing.
        QByteArray send;
        // The proxy connected to the target: from now on the bytes are the target's.
        bool done = false;
    };
    // Takes from `received` the proxy's answers that are whole; what follows stays there.
    Step take(QByteArray& received);

private:
    enum class Phase { Method, Authentication, Connect, Done };

    QByteArray connectRequest() const;

    QByteArray m_host;
    int m_port;
    QByteArray m_userName;
    QByteArray m_password;
    Phase m_phase = Phase::Method;
};
