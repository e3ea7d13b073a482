#pragma once

#include "net/SocketErrors.h"

#include <QByteArray>
#include <QString>

// What a transfer ended with: how it ended, a text that says why it failed, and the data.
struct TransferResult final {
    TransferFailure failure = TransferFailure::None;
    // Empty when it succeeded.
    QString errorText;
    // The status of the last answer; 0 when none came.
    int httpStatus = 0;
    // The body of the answer (also of an error status).
    QByteArray data;
    // The server of the last request: "host", or "host:port" when the port is not its scheme's.
    QByteArray server;
    // "host:port" of the proxy the last request went through; empty when it went directly. The
    // name of the proxy variable instead when the proxy it names cannot be used.
    QByteArray proxy;

    bool succeeded() const { return failure == TransferFailure::None; }
};
