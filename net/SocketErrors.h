#pragma once

#include "platform/Exception.h"

#include <QString>

// What ended a transfer, so that a caller can tell the user what happened without reading the
// error's text.
enum class TransferFailure {
    // Nothing: the transfer succeeded.
    None,
    // Anything the others do not name.
    Other,
    // The host's name was not found, the connection was refused, the network is unreachable.
    NoConnection,
    // The time-out of a wait or the deadline of the whole command passed.
    TimedOut,
    // The transfer was cancelled or aborted by its owner.
    Canceled,
    // The server's certificate was refused: not issued by a trusted authority, not for this
    // host, expired.
    Certificate,
    // The secure connection could not be made for another reason.
    Tls,
    // The proxy could not be reached or did not pass the request on.
    Proxy,
    // The proxy variable that applies to the request names no proxy that can be used.
    ProxySetting,
    // The server's answer broke the protocol: a line or body too long, too many redirects.
    Protocol,
    // The server answered with an HTTP error status (400 and above).
    HttpStatus,
    // The server answered, but its answer cannot be used: a redirect to an address the client
    // does not follow (another scheme, user info, a bad port, a target too long).
    Unusable,
    // The answer ended before all of it came: shorter than its Content-Length, or a secure
    // connection closed without its close_notify where no length was announced.
    Truncated,
};

// A failure of the socket layer: a named failure ("Connection Failed") or a socket error in the
// form number ":" text ("10061:Connection refused"), with the kind of failure it is.
class SocketError : public Exception {
public:
    explicit SocketError(QString message, TransferFailure failure = TransferFailure::Other)
        : Exception(std::move(message))
        , m_failure(failure) {}

    TransferFailure failure() const noexcept { return m_failure; }

private:
    TransferFailure m_failure;
};

// An operation ended by cancel(), abort() or the time-out, or a capture that passed its ceiling.
class AbortedError : public SocketError {
public:
    using SocketError::SocketError;
};

// Socket errors carry the Winsock numbers, so that their texts stay those of the Winsock table
// ("10061:Connection refused"); errno values without a Winsock counterpart become 20000 + errno.
int winsockError(int errnoValue);
// winsockError(errno).
int lastSocketError();
// "number:text" of a Winsock number, "Unknown Error No. n" for one outside the table, empty
// for 0.
QString socketErrorText(int errorNo);
// The kind of failure a Winsock number stands for.
TransferFailure failureOf(int errorNo);
// Whether an errno value of connect() is an outcome of the attempt (refused, unreachable, ...)
// rather than a fault of the call.
bool isConnectOutcome(int errnoValue);
