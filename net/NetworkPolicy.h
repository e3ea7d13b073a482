#pragma once

#include "net/ProxyRules.h"

#include <QByteArray>

// How long one transfer may take, in milliseconds: the longest wait for its next bytes, and the
// longest transfer in all (0: no bound).
struct TransferLimits final {
    int waitTimeout = 0;
    int deadline = 0;
};

// What every transfer of the program follows, whichever of its two HTTP stacks carries it.
//
// Why two stacks: the search answer goes over the project's own HTTP/1.0 client (HttpTransfer,
// with TLS by OpenSSL in TlsSession), because the service is asked with exact bytes that Qt
// Network cannot send (an HTTP/1.0 request line, two Accept lines, no header of the library's
// own). The thumbnails go over Qt Network (ThumbnailDownloader), for its parallel connections
// and its disk cache. Both take the trust store, the proxies, the redirect bound and the
// deadlines from here, and both refuse TLS below version 1.2, so that a server one of them
// trusts or reaches the other trusts or reaches alike.
struct NetworkPolicy final {
    // Redirects one request follows: the common value of web browsers.
    static constexpr int MaxRedirects = 20;

    // The proxies; none unless given (fromEnvironment() takes those of the environment).
    ProxyRules proxies;
    // PEM certificates of the authorities a server's certificate must come from, instead of the
    // system's (empty: the system's; tests give their own). Both stacks take this one list.
    QByteArray trustedCertificates;
    // The search answer: a minute for one wait and a minute in all, so that a server that
    // trickles its answer holds the page no longer than a silent one.
    TransferLimits answer{60000, 60000};
    // One thumbnail. A host that runs into a limit is not asked for the rest of the page's
    // thumbnails, so that no host holds a page.
    TransferLimits picture{3000, 5000};

    // The proxies of the environment, as curl reads them, and the system's authorities, or
    // those that SSL_CERT_FILE and SSL_CERT_DIR name (as OpenSSL and curl read them).
    static NetworkPolicy fromEnvironment();
    // The same from the given variables (a variable that is missing reads as empty).
    static NetworkPolicy fromVariables(const ProxyRules::Environment& variable);
};
