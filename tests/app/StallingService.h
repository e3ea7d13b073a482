#pragma once

#include "ScriptedHttpServer.h"
#include "SearchAnswer.h"
#include "TestImages.h"

#include "net/HostResolver.h"

#include <QFile>
#include <QString>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// The phases a page load can wait in.
enum class LoadPhase { Lookup, Connect, Handshake, Send, Header, Body, Pictures };

inline const char* nameOf(LoadPhase phase) {
    switch (phase) {
    case LoadPhase::Lookup:
        return "name lookup";
    case LoadPhase::Connect:
        return "connect";
    case LoadPhase::Handshake:
        return "TLS handshake";
    case LoadPhase::Send:
        return "sending";
    case LoadPhase::Header:
        return "waiting for the header";
    case LoadPhase::Body:
        return "reading the body";
    case LoadPhase::Pictures:
        return "fetching pictures";
    }
    return "";
}

// A search service on loopback whose load for 猫 stalls in one phase: the name is never looked
// up; the connection is never taken (the listening socket's queue is full); the TLS handshake,
// the request, the answer's header, the rest of the body or the picture never come. A search for
// any other keyword is answered at once where the stalled phase lets the server tell it apart
// (answersOthers()): one result with a picture.
class StallingService {
public:
    explicit StallingService(LoadPhase phase)
        : m_phase(phase) {
        switch (phase) {
        case LoadPhase::Lookup:
            setHostResolver(&m_resolver);
            return;
        case LoadPhase::Connect:
            fillBacklog();
            return;
        case LoadPhase::Handshake:
        case LoadPhase::Send:
            m_server = std::make_unique<ScriptedHttpServer>(
                [this](ScriptedHttpServer::Connection& c) { stall(c); },
                ScriptedHttpServer::concurrently());
            return;
        case LoadPhase::Header:
        case LoadPhase::Body:
        case LoadPhase::Pictures:
            m_server = std::make_unique<ScriptedHttpServer>(
                [this](ScriptedHttpServer::Connection& c) { serve(c); },
                ScriptedHttpServer::concurrently());
            return;
        }
    }

    ~StallingService() {
        if (m_phase == LoadPhase::Lookup)
            setHostResolver(nullptr);
        for (const int fd : {m_listener, m_filler})
            if (fd >= 0)
                ::close(fd);
    }
    StallingService(const StallingService&) = delete;
    StallingService& operator=(const StallingService&) = delete;

    QString host() const {
        switch (m_phase) {
        case LoadPhase::Lookup:
            return QStringLiteral("stalled.test");
        case LoadPhase::Connect:
            return QStringLiteral("127.0.0.1:%1").arg(m_port);
        case LoadPhase::Handshake:
            return QStringLiteral("https://127.0.0.1:%1").arg(m_server->port());
        default:
            return QString::fromLatin1(m_server->hostAndPort());
        }
    }

    // Whether the load of 猫 waits in its phase now.
    bool stalled() const {
        switch (m_phase) {
        case LoadPhase::Lookup:
            return m_resolver.lookups > 0;
        case LoadPhase::Connect:
            return connectionsBeingMade() > 0;
        default:
            return m_stalls > 0;
        }
    }

    // Whether a stall came to its end: the server let go. Nothing the program does may wait for
    // that.
    bool stallEnded() const { return m_stallEnded; }
    bool answersOthers() const {
        return m_phase == LoadPhase::Header || m_phase == LoadPhase::Body ||
               m_phase == LoadPhase::Pictures;
    }

private:
    // Lookups that never answer.
    struct SilentResolver final : HostResolver {
        int lookUp(const QString&, QObject*, Answer) override { return ++lookups; }
        void abort(int) override {}
        int lookups = 0;
    };

    void stall(ScriptedHttpServer::Connection& c) {
        ++m_stalls;
        c.stall(std::chrono::seconds(20));
        m_stallEnded = true;
    }

    void serve(ScriptedHttpServer::Connection& c) {
        const QByteArray target = ScriptedHttpServer::target(c.readRequest());
        const QByteArray picture = m_server->url("/good.jpg");
        if (target == "/slow.jpg") {
            stall(c);
        } else if (target == "/good.jpg") {
            c.send(ScriptedHttpServer::response(200, jpegOf(Qt::blue)));
        } else if (!target.contains("%E7%8C%AB") || m_phase == LoadPhase::Pictures) {
            const bool slow = target.contains("%E7%8C%AB");
            c.send(ScriptedHttpServer::response(
                200, answerOf(1, "<Result><Title>t</Title><Duration>5</Duration><Thumbnail><Url>" +
                                     (slow ? m_server->url("/slow.jpg") : picture) +
                                     "</Url></Thumbnail><Copyright>Youtube</Copyright></Result>")));
        } else if (m_phase == LoadPhase::Body) {
            c.send("HTTP/1.0 200 OK\r\n\r\n<?xml version=\"1.0\"?><ResultSet total");
            stall(c);
        } else {
            stall(c);
        }
    }

    // A listening socket whose queue is full: every further connection waits in SYN_SENT.
    void fillBacklog() {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 0);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_filler = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(m_filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }

    // The connections to the port that wait for the server's answer to their SYN.
    int connectionsBeingMade() const {
        QFile table(QStringLiteral("/proc/net/tcp"));
        if (!table.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray waiting =
            QStringLiteral(":%1 02 ").arg(m_port, 4, 16, QLatin1Char('0')).toUpper().toLatin1();
        return int(table.readAll().count(waiting));
    }

    LoadPhase m_phase;
    SilentResolver m_resolver;
    std::unique_ptr<ScriptedHttpServer> m_server;
    int m_listener = -1;
    int m_filler = -1;
    quint16 m_port = 0;
    std::atomic<int> m_stalls{0};
    std::atomic<bool> m_stallEnded{false};
};
