#include "net/HttpTransfer.h"

#include "net/HostResolver.h"
#include "net/HttpClient.h"
#include "net/ServiceHost.h"

#include "ScriptedHttpServer.h"
#include "TestCertificates.h"
#include "TestUtil.h"

#include <QMap>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

using namespace std::chrono_literals;
using Connection = ScriptedHttpServer::Connection;

namespace {

// Limits that only keep a failing test short.
constexpr TransferLimits Generous{10000, 20000};

// A transfer whose end is recorded.
class RecordedTransfer {
public:
    RecordedTransfer() {
        QObject::connect(&transfer, &HttpTransfer::finished, [this](const TransferResult& r) {
            ++ends;
            result = r;
        });
    }

    // Starts the GET, which must not end within the call, and waits for its end.
    TransferResult get(const QByteArray& url, TransferLimits limits = Generous) {
        start(url, limits);
        EXPECT_TRUE(waitUntil([this] { return ends > 0; }, 30000));
        return result.value_or(TransferResult{});
    }

    void start(const QByteArray& url, TransferLimits limits = Generous) {
        ends = 0;
        result.reset();
        transfer.get(url, limits);
        EXPECT_EQ(ends, 0) << "ended within the call";
        EXPECT_TRUE(transfer.isRunning());
    }

    void setProxy(const QByteArray& variable, const QByteArray& url) {
        NetworkPolicy policy;
        policy.trustedCertificates = trusted;
        policy.proxies = ProxyRules::fromVariables(
            [&](const char* name) { return qstrcmp(name, variable) == 0 ? url : QByteArray(); });
        transfer.setPolicy(policy);
    }

    void trust(const QByteArray& pem) {
        trusted = pem;
        NetworkPolicy policy;
        policy.trustedCertificates = pem;
        transfer.setPolicy(policy);
    }

    HttpTransfer transfer;
    QByteArray trusted;
    int ends = 0;
    std::optional<TransferResult> result;
};

// Answers the n-th connection with answers[n]; later ones get the last answer.
ScriptedHttpServer::Script answersInTurn(QList<QByteArray> answers) {
    auto next = std::make_shared<std::atomic<int>>(0);
    return [answers, next](Connection& c) {
        c.readRequest();
        const int n = std::min<int>((*next)++, int(answers.size()) - 1);
        c.send(answers[n]);
    };
}

// A resolver whose lookups never answer, while it is installed.
class SilentResolver final : public HostResolver {
public:
    SilentResolver() { setHostResolver(this); }
    ~SilentResolver() override { setHostResolver(nullptr); }
    int lookUp(const QString&, QObject*, Answer) override {
        ++lookups;
        return lookups;
    }
    void abort(int) override { ++aborts; }
    int lookups = 0;
    int aborts = 0;
};

// A resolver that gives each name the addresses it was told, from the event loop.
class TableResolver final : public HostResolver {
public:
    explicit TableResolver(QMap<QString, QList<QHostAddress>> table)
        : m_table(std::move(table)) {
        setHostResolver(this);
    }
    ~TableResolver() override { setHostResolver(nullptr); }
    int lookUp(const QString& name, QObject* receiver, Answer answer) override {
        const int id = ++m_lookups;
        QTimer::singleShot(0, receiver, [this, id, answer, addresses = m_table.value(name)] {
            if (!m_aborted.contains(id))
                answer(addresses);
        });
        return id;
    }
    void abort(int id) override { m_aborted << id; }

private:
    QMap<QString, QList<QHostAddress>> m_table;
    QList<int> m_aborted;
    int m_lookups = 0;
};

} // namespace

// The asynchronous transfer sends what the blocking client sends, byte for byte: directly, with
// the cookies a server set, through a redirect, through a proxy in absolute form with its
// credentials, and through a proxy's tunnel over TLS.
TEST(HttpTransferTest, SendsTheBytesOfTheBlockingClient) {
    const TestAuthority authority;
    ScriptedHttpServer secure(
        answersInTurn({ScriptedHttpServer::response(200, "secure", {"Set-Cookie: s=1"})}),
        tlsServerOptions(authority.issue({"svc.test"}), true));
    QByteArray self;
    ScriptedHttpServer server([&](Connection& c) {
        const QByteArray request = c.readRequest();
        if (request.startsWith("CONNECT ")) {
            c.send("HTTP/1.1 200 Connection established\r\n\r\n");
            c.relayTo(secure.port());
        } else if (request.contains("/first")) {
            c.send(ScriptedHttpServer::response(
                302, "moved", {"Set-Cookie: a=1", "Location: /second?x=%E7%8C%AB"}));
        } else {
            c.send(ScriptedHttpServer::response(200,
                                                "body of " + ScriptedHttpServer::target(request)));
        }
    });
    self = server.url("");
    const struct {
        const char* name;
        QByteArray url;
        QByteArray variable; // the proxy variable that names the server itself
    } cases[] = {
        {"direct, redirected, with a cookie", server.url("/first?q=%E7%8C%AB&site=a b"), {}},
        {"through a proxy with credentials", "http://svc.test/first?k=1", "http_proxy"},
        {"through a proxy's tunnel", "https://svc.test/p?q=1", "https_proxy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray proxyUrl = "http://user:pass@" + server.hostAndPort();
        const auto rules = [&] {
            return ProxyRules::fromVariables([&](const char* name) {
                return !c.variable.isEmpty() && qstrcmp(name, c.variable) == 0 ? proxyUrl
                                                                               : QByteArray();
            });
        };

        // What both servers received since the counts were taken.
        const auto requestsSince = [&](std::pair<qsizetype, qsizetype> counts) {
            return server.requests().mid(counts.first) + secure.requests().mid(counts.second);
        };
        const auto counts = [&] {
            return std::pair(server.requests().size(), secure.requests().size());
        };

        // Twice each, so that the second request carries what the first one's answers set.
        const auto blockingStart = counts();
        HttpClient http;
        http.timeout = 10000;
        http.proxyRules = rules();
        http.trustedCertificates = authority.certificatePem();
        http.get(c.url);
        const QByteArray blockingBody = http.body;
        http.get(c.url);
        const QList<QByteArray> blocking = requestsSince(blockingStart);

        const auto asyncStart = counts();
        RecordedTransfer recorded;
        NetworkPolicy policy;
        policy.proxies = rules();
        policy.trustedCertificates = authority.certificatePem();
        recorded.transfer.setPolicy(policy);
        const TransferResult result = recorded.get(c.url);
        recorded.get(c.url);
        const QList<QByteArray> asynchronous = requestsSince(asyncStart);

        EXPECT_EQ(asynchronous, blocking);
        EXPECT_FALSE(asynchronous.isEmpty());
        EXPECT_TRUE(result.succeeded()) << result.errorText.toStdString();
        EXPECT_EQ(result.data, blockingBody);
        EXPECT_EQ(result.httpStatus, 200);
    }
}

// The search's request from its service host: the request line and Host as the blocking client
// sends them for the same address.
TEST(HttpTransferTest, AServiceHostAndATargetMakeTheSameRequestAsItsUrl) {
    ScriptedHttpServer server(answersInTurn({ScriptedHttpServer::response(200, "ok")}));
    const ServiceHost host = *ServiceHost::parse(QString::fromLatin1(server.hostAndPort()));
    RecordedTransfer recorded;
    recorded.transfer.get(host, "/files/sorvel/api_yahoo.php?&query=%E7%8C%AB&site=", Generous);
    ASSERT_TRUE(waitUntil([&] { return recorded.ends == 1; }));
    recorded.get(server.url("/files/sorvel/api_yahoo.php?&query=%E7%8C%AB&site="));
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0], server.requests()[1]);
    EXPECT_TRUE(server.requests()[0].startsWith(
        "GET /files/sorvel/api_yahoo.php?&query=%E7%8C%AB&site= HTTP/1.0\r\nHost: " +
        server.hostAndPort() + "\r\n"));
    EXPECT_EQ(recorded.result->server, server.hostAndPort());
}

// Each way a transfer can fail ends in a result that names its kind.
TEST(HttpTransferTest, EachFailureHasItsKind) {
    const TestAuthority authority;
    ScriptedHttpServer silent([](Connection& c) {
        c.readRequest();
        c.stall(20s);
    });
    ScriptedHttpServer trickling([](Connection& c) {
        c.readRequest();
        c.sendSlowly(ScriptedHttpServer::response(200, QByteArray(200, 'x')), 1, 50ms);
    });
    ScriptedHttpServer unavailable(
        answersInTurn({ScriptedHttpServer::response(503, "<html>busy</html>")}));
    ScriptedHttpServer selfSigned(ScriptedHttpServer::reply(""),
                                  tlsServerOptions(TestAuthority::selfSigned({"localhost"})));
    ScriptedHttpServer commonNameOnly(ScriptedHttpServer::reply(""),
                                      tlsServerOptions(authority.issue("localhost", {})));
    ScriptedHttpServer plain([](Connection& c) { c.send("HTTP/1.0 400 Bad Request\r\n\r\n"); });
    ScriptedHttpServer loop([](Connection& c) {
        c.readRequest();
        c.send(ScriptedHttpServer::response(302, "", {"Location: /again"}));
    });
    ScriptedHttpServer longLine([](Connection& c) {
        c.readRequest();
        c.send("HTTP/1.0 200 OK\r\nX: " + QByteArray(70000, 'x') + "\r\n\r\n");
    });
    ScriptedHttpServer proxy([](Connection& c) {
        c.readRequest();
        c.send("HTTP/1.1 403 Forbidden\r\n\r\n");
    });
    ScriptedHttpServer askingProxy([](Connection& c) {
        c.readRequest();
        c.send("HTTP/1.1 407 Proxy Authentication Required\r\n\r\n");
    });
    // Redirects to what its query names: /?to=<percent-encoded Location>, or to a path longer
    // than a request may carry for /?to=long.
    ScriptedHttpServer redirector([](Connection& c) {
        const QByteArray to =
            QByteArray::fromPercentEncoding(ScriptedHttpServer::target(c.readRequest()).mid(5));
        c.send(ScriptedHttpServer::response(
            302, "", {"Location: " + (to == "long" ? "/" + QByteArray(8200, 'x') : to)}));
    });
    const auto redirectTo = [&](const QByteArray& location) {
        return redirector.url("/?to=" + location.toPercentEncoding());
    };
    const auto https = [](const ScriptedHttpServer& s) {
        return "https://localhost:" + QByteArray::number(s.port()) + "/";
    };
    const struct {
        const char* name;
        QByteArray url;
        TransferLimits limits;
        TransferFailure failure;
        const char* text; // the start of the error text
    } cases[] = {
        {"refused",
         "http://127.0.0.1:" + QByteArray::number(ScriptedHttpServer::closedPort()) + "/", Generous,
         TransferFailure::NoConnection, "Connection Failed"},
        {"no such name", "http://no-such-host.invalid/", Generous, TransferFailure::NoConnection,
         "Null Remote Address"},
        {"silent", silent.url("/"), {300, 20000}, TransferFailure::TimedOut, "Socket readln"},
        {"trickling past the deadline",
         trickling.url("/"),
         {1000, 500},
         TransferFailure::TimedOut,
         "Socket"},
        {"an error status", unavailable.url("/"), Generous, TransferFailure::HttpStatus,
         "HTTP status 503"},
        {"self-signed", https(selfSigned), Generous, TransferFailure::Certificate,
         "self-signed certificate"},
        {"only the common name names it", https(commonNameOnly), Generous,
         TransferFailure::Certificate, "hostname mismatch"},
        {"no TLS", https(plain), Generous, TransferFailure::Tls, "TLS handshake failed"},
        {"endless redirects", loop.url("/"), Generous, TransferFailure::Protocol,
         "Too many redirects (more than 20)"},
        {"a line too long", longLine.url("/"), Generous, TransferFailure::Protocol,
         "Socket readln aborted"},
        {"a proxy that refuses", "https://svc.test/", Generous, TransferFailure::Proxy,
         "Proxy refused the tunnel to svc.test:443: HTTP/1.1 403 Forbidden"},
        {"a proxy not there", "http://svc.test/", Generous, TransferFailure::Proxy,
         "Connection Failed"},
        {"a proxy that asks who", "http://svc.test/", Generous, TransferFailure::Proxy,
         "Proxy refused the request to svc.test: HTTP/1.1 407 Proxy Authentication Required"},
        {"a redirect to a script", redirectTo("javascript:alert(1)"), Generous,
         TransferFailure::Unusable, "Redirect to another scheme"},
        {"a redirect to a file", redirectTo("file:///etc/passwd"), Generous,
         TransferFailure::Unusable, "Redirect to another scheme"},
        {"a redirect with user info", redirectTo("http://me:secret@" + silent.hostAndPort() + "/"),
         Generous, TransferFailure::Unusable, "Redirect to an address with user info"},
        {"a redirect to a bad IPv6 address", redirectTo("http://[::g]:8780/"), Generous,
         TransferFailure::Unusable, "Redirect to a bad IPv6 address"},
        {"a redirect past the last port", redirectTo("http://127.0.0.1:84646/"), Generous,
         TransferFailure::Unusable, "Redirect to a port outside 1 to 65535"},
        {"a redirect too long", redirectTo("long"), Generous, TransferFailure::Unusable,
         "Redirect to a target longer than 8192 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedTransfer recorded;
        recorded.trust(authority.certificatePem());
        if (qstrcmp(c.name, "a proxy that refuses") == 0)
            recorded.setProxy("https_proxy", proxy.url(""));
        if (qstrcmp(c.name, "a proxy not there") == 0)
            recorded.setProxy("http_proxy",
                              "http://127.0.0.1:" +
                                  QByteArray::number(ScriptedHttpServer::closedPort()));
        if (qstrcmp(c.name, "a proxy that asks who") == 0)
            recorded.setProxy("http_proxy", askingProxy.url(""));
        const TransferResult result = recorded.get(c.url, c.limits);
        EXPECT_EQ(result.failure, c.failure);
        EXPECT_TRUE(result.errorText.startsWith(QString::fromLatin1(c.text)))
            << result.errorText.toStdString();
        EXPECT_EQ(recorded.ends, 1);
        EXPECT_FALSE(recorded.transfer.isRunning());
    }
}

// abort() ends a transfer at once in every state it can wait in, without a finished(); the
// event loop went on while it waited.
TEST(HttpTransferTest, AbortEndsEveryWaitAtOnce) {
    const TestAuthority authority;
    std::atomic<bool> stallEnded{false};
    const auto holdFor = [&](std::function<void(Connection&)> before) {
        return [&stallEnded, before](Connection& c) {
            before(c);
            c.stall(20s);
            stallEnded = true;
        };
    };
    ScriptedHttpServer handshake(holdFor([](Connection&) {}));
    ScriptedHttpServer header(holdFor([](Connection& c) { c.readRequest(); }));
    ScriptedHttpServer body(holdFor([](Connection& c) {
        c.readRequest();
        c.send("HTTP/1.0 200 OK\r\n\r\npart of the bo");
    }));
    ScriptedHttpServer tunnel(holdFor([](Connection& c) { c.readRequest(); }));
    const struct {
        const char* name;
        QByteArray url;
        std::function<bool()> waiting;
    } cases[] = {
        {"name lookup", "http://stalled.test/", {}},
        {"TLS handshake", "https://localhost:" + QByteArray::number(handshake.port()) + "/",
         [&] { return handshake.connectionCount() == 1; }},
        {"the header", header.url("/"), [&] { return header.requests().size() == 1; }},
        {"the body", body.url("/"), [&] { return body.requests().size() == 1; }},
        {"the proxy's tunnel", "https://svc.test/", [&] { return tunnel.requests().size() == 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<SilentResolver> resolver;
        if (!c.waiting)
            resolver.emplace();
        RecordedTransfer recorded;
        recorded.trust(authority.certificatePem());
        if (qstrcmp(c.name, "the proxy's tunnel") == 0)
            recorded.setProxy("https_proxy", tunnel.url(""));
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(5);
        recorded.start(c.url);
        const std::function<bool()> waiting =
            c.waiting ? c.waiting : [&] { return resolver->lookups == 1; };
        ASSERT_TRUE(waitUntil(waiting));
        const int ticksBefore = ticks;
        waitUntil([] { return false; }, 100);
        EXPECT_GT(ticks, ticksBefore) << "the event loop stood still";
        recorded.transfer.abort();
        EXPECT_FALSE(recorded.transfer.isRunning());
        waitUntil([] { return false; }, 100);
        EXPECT_EQ(recorded.ends, 0);
        if (resolver) {
            EXPECT_EQ(resolver->aborts, 1);
        }
    }
    EXPECT_FALSE(stallEnded);
}

// A new get() drops the running one: only the new one ends, with its own answer.
TEST(HttpTransferTest, ANewGetReplacesTheRunningOne) {
    ScriptedHttpServer slow([](Connection& c) {
        c.readRequest();
        c.stall(20s);
    });
    ScriptedHttpServer fast(answersInTurn({ScriptedHttpServer::response(200, "fast")}));
    RecordedTransfer recorded;
    recorded.start(slow.url("/"));
    ASSERT_TRUE(waitUntil([&] { return slow.requests().size() == 1; }));
    const TransferResult result = recorded.get(fast.url("/"));
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(recorded.ends, 1);
    EXPECT_EQ(result.data, "fast");
}

// A header line may leave out the blank after its colon (RFC 9112): the cookie it sets and the
// place it redirects to are taken all the same.
TEST(HttpTransferTest, HeaderLinesWithoutABlankAfterTheColon) {
    ScriptedHttpServer server([](Connection& c) {
        const QByteArray request = c.readRequest();
        if (request.startsWith("GET /first "))
            c.send("HTTP/1.0 302 Found\r\nSet-Cookie:a=1\r\nLocation:/second\r\n\r\n");
        else
            c.send("HTTP/1.0 200 OK\r\nContent-Length:2\r\n\r\nok");
    });
    RecordedTransfer recorded;
    const TransferResult result = recorded.get(server.url("/first"));
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.data, "ok");
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(server.requests()[1].startsWith("GET /second HTTP/1.0\r\n"));
    EXPECT_TRUE(server.requests()[1].contains("\r\nCookie: a=1\r\n"));
}

// An answer is whole when it has the length it announced, or, without one, when its connection
// ended as it should: a secure one with its close_notify. Anything else is cut short.
TEST(HttpTransferTest, AnAnswerCutShortIsNoWholeOne) {
    const TestAuthority authority;
    const struct {
        const char* name;
        bool secure;
        QByteArray header;
        int bodyBytes;
        bool notice;
        TransferFailure failure;
    } cases[] = {
        {"shorter than its length", false, "Content-Length: 100", 50, true,
         TransferFailure::Truncated},
        {"shorter than its length, secure", true, "Content-Length: 100", 50, true,
         TransferFailure::Truncated},
        {"no length, secure, no close_notify", true, "", 50, false, TransferFailure::Truncated},
        {"no length, secure, with close_notify", true, "", 50, true, TransferFailure::None},
        {"its length, secure, no close_notify", true, "Content-Length: 50", 50, false,
         TransferFailure::None},
        {"no length, plain", false, "", 50, true, TransferFailure::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto script = [&](Connection& connection) {
            connection.readRequest();
            connection.send("HTTP/1.0 200 OK\r\n" +
                            (c.header.isEmpty() ? QByteArray() : c.header + "\r\n") + "\r\n" +
                            QByteArray(c.bodyBytes, 'x'));
            if (c.notice)
                connection.close();
            else
                connection.closeWithoutNotice();
        };
        ScriptedHttpServer server(script, c.secure
                                              ? tlsServerOptions(authority.issue({"localhost"}))
                                              : ScriptedHttpServer::Options());
        RecordedTransfer recorded;
        recorded.trust(authority.certificatePem());
        const TransferResult result =
            recorded.get((c.secure ? "https://localhost:" : "http://localhost:") +
                         QByteArray::number(server.port()) + "/");
        EXPECT_EQ(result.failure, c.failure) << result.errorText.toStdString();
        if (c.failure == TransferFailure::None) {
            EXPECT_EQ(result.data, QByteArray(c.bodyBytes, 'x'));
        } else {
            EXPECT_TRUE(result.errorText.startsWith(QStringLiteral("Answer cut short")));
        }
    }
}

// Through a SOCKS5 proxy (the variable's socks5 or socks5h): the target goes by name, with the
// user name and password when the variable names them; the request is the one a direct
// connection carries, over TLS for https. A refusal of the proxy's is the proxy's failure.
TEST(HttpTransferTest, ThroughASocks5Proxy) {
    const TestAuthority authority;
    ScriptedHttpServer secure(ScriptedHttpServer::reply(ScriptedHttpServer::response(200, "tls")),
                              tlsServerOptions(authority.issue({"svc.test"}), true));
    ScriptedHttpServer plain(ScriptedHttpServer::reply(ScriptedHttpServer::response(200, "plain")));
    // What the proxy does: 'o'pen, ask for a 'p'assword, 'r'efuse the connection.
    std::atomic<char> mode = 'o';
    std::mutex mutex;
    QList<QByteArray> handshake; // greeting, credentials, connect request
    ScriptedHttpServer socks([&](Connection& c) {
        const auto byteAt = [](const QByteArray& bytes, qsizetype i) {
            return i >= 0 && i < bytes.size() ? quint8(bytes[i]) : 0;
        };
        const auto record = [&](const QByteArray& bytes) {
            std::lock_guard lock(mutex);
            handshake << bytes;
        };
        QByteArray greeting = c.readBytes(2);
        greeting += c.readBytes(byteAt(greeting, 1));
        record(greeting);
        if (mode == 'p' && !greeting.mid(2).contains('\x02')) {
            c.send(QByteArray::fromHex("05ff"));
            return;
        }
        if (mode == 'p') {
            c.send(QByteArray::fromHex("0502"));
            QByteArray credentials = c.readBytes(2);
            credentials += c.readBytes(byteAt(credentials, 1) + 1);
            credentials += c.readBytes(byteAt(credentials, credentials.size() - 1));
            record(credentials);
            c.send(QByteArray::fromHex("0100"));
        } else {
            c.send(QByteArray::fromHex("0500"));
        }
        QByteArray request = c.readBytes(5);
        request += c.readBytes(byteAt(request, 4) + 2);
        record(request);
        if (mode == 'r') {
            c.send(QByteArray::fromHex("05050001000000000000"));
            return;
        }
        // A reply that names the bound address by name, so its length is read from it.
        c.send(QByteArray::fromHex("050000030378797a1f90"));
        c.relayTo(request.endsWith(QByteArray::fromHex("01bb")) ? secure.port() : plain.port());
    });
    const QByteArray proxy = socks.hostAndPort();
    const auto connectTo = [](const QByteArray& host, int port) {
        return QByteArray::fromHex("05010003") + char(host.size()) + host + char(port >> 8) +
               char(port & 0xff);
    };
    const struct {
        const char* name;
        char mode;
        QByteArray variable;
        QByteArray value;
        QByteArray url;
        QList<QByteArray> handshake;
        QByteArray body; // or the start of the failure's text
    } cases[] = {
        {"socks5h, plain",
         'o',
         "all_proxy",
         "socks5h://" + proxy,
         "http://svc.test/p?q=1",
         {QByteArray::fromHex("050100"), connectTo("svc.test", 80)},
         "plain"},
        {"socks5 with credentials, over TLS",
         'p',
         "https_proxy",
         "socks5://us%40er:pw@" + proxy,
         "https://svc.test/s",
         {QByteArray::fromHex("05020002"), "\x01\x05us@er\x02pw", connectTo("svc.test", 443)},
         "tls"},
        {"a refusal",
         'r',
         "http_proxy",
         "socks5://" + proxy,
         "http://svc.test:8080/",
         {QByteArray::fromHex("050100"), connectTo("svc.test", 8080)},
         "SOCKS5 proxy: cannot connect to svc.test:8080: connection refused"},
        {"a password asked for and none given",
         'p',
         "http_proxy",
         "socks5://" + proxy,
         "http://svc.test/",
         {QByteArray::fromHex("050100")},
         "SOCKS5 proxy: the proxy asks for a user name and password"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mode = c.mode;
        {
            std::lock_guard lock(mutex);
            handshake.clear();
        }
        const qsizetype plainBefore = plain.requests().size();
        RecordedTransfer recorded;
        recorded.trusted = authority.certificatePem();
        recorded.setProxy(c.variable, c.value);
        const TransferResult result = recorded.get(c.url);
        {
            std::lock_guard lock(mutex);
            EXPECT_EQ(handshake, c.handshake);
        }
        if (c.mode == 'r' || c.body.startsWith("SOCKS5")) {
            EXPECT_EQ(result.failure, TransferFailure::Proxy);
            EXPECT_EQ(result.errorText, QString::fromLatin1(c.body));
            EXPECT_EQ(result.proxy, proxy);
            continue;
        }
        EXPECT_TRUE(result.succeeded()) << result.errorText.toStdString();
        EXPECT_EQ(result.data, c.body);
        if (c.url.startsWith("http:")) {
            ASSERT_EQ(plain.requests().size(), plainBefore + 1);
            EXPECT_TRUE(plain.requests().last().startsWith("GET /p?q=1 HTTP/1.0\r\n"));
            EXPECT_FALSE(plain.requests().last().contains("Proxy-"));
        }
    }
}

// A proxy variable that names no proxy the program can use refuses the request, naming the
// variable; nothing is sent around it.
TEST(HttpTransferTest, AnUnusableProxyVariableRefusesTheRequest) {
    ScriptedHttpServer server(ScriptedHttpServer::reply(ScriptedHttpServer::response(200, "")));
    for (const QByteArray& value :
         {QByteArray("http://"), QByteArray("ftp://127.0.0.1:21"),
          QByteArray("http://127.0.0.1:99999"), QByteArray("socks4://127.0.0.1:1080")}) {
        SCOPED_TRACE(value.constData());
        RecordedTransfer recorded;
        recorded.setProxy("all_proxy", value);
        const TransferResult result = recorded.get(server.url("/"));
        EXPECT_EQ(result.failure, TransferFailure::ProxySetting);
        EXPECT_EQ(result.proxy, "all_proxy");
        EXPECT_TRUE(result.errorText.startsWith("Unsupported proxy"))
            << result.errorText.toStdString();
    }
    EXPECT_EQ(server.connectionCount(), 0);
}

// Both address families: an IPv6 address in brackets, a name whose first address refuses the
// connection (the next is tried, as curl tries them), a redirect to an IPv6 address, and a
// service host with a path prefix.
TEST(HttpTransferTest, BothFamiliesEachAddressInTurn) {
    if (!ScriptedHttpServer::hasIpv6Loopback())
        GTEST_SKIP() << "this machine has no IPv6 loopback";
    ScriptedHttpServer::Options onlyIpv6;
    onlyIpv6.ipv6 = true;
    ScriptedHttpServer six(ScriptedHttpServer::reply(ScriptedHttpServer::response(200, "six")),
                           onlyIpv6);
    ScriptedHttpServer four(ScriptedHttpServer::reply(ScriptedHttpServer::response(200, "four")));
    const QByteArray sixPort = QByteArray::number(six.port());
    ScriptedHttpServer redirector(ScriptedHttpServer::reply(
        ScriptedHttpServer::response(302, "", {"Location: http://[::1]:" + sixPort + "/moved"})));
    const QHostAddress v4(QHostAddress::LocalHost);
    const QHostAddress v6(QHostAddress::LocalHostIPv6);
    const TableResolver resolver({{QStringLiteral("six-second.test"), {v4, v6}},
                                  {QStringLiteral("four-second.test"), {v6, v4}}});
    const struct {
        const char* name;
        QByteArray url;
        ScriptedHttpServer& server;
        QByteArray request; // its first two lines
        QByteArray body;
    } cases[] = {
        {"a literal", "http://[::1]:" + sixPort + "/x", six,
         "GET /x HTTP/1.0\r\nHost: [::1]:" + sixPort + "\r\n", "six"},
        {"IPv4 refused, IPv6 next", "http://six-second.test:" + sixPort + "/", six,
         "GET / HTTP/1.0\r\nHost: six-second.test:" + sixPort + "\r\n", "six"},
        {"IPv6 refused, IPv4 next",
         "http://four-second.test:" + QByteArray::number(four.port()) + "/", four,
         "GET / HTTP/1.0\r\nHost: four-second.test:" + QByteArray::number(four.port()) + "\r\n",
         "four"},
        {"redirected to IPv6", redirector.url("/"), six,
         "GET /moved HTTP/1.0\r\nHost: [::1]:" + sixPort + "\r\n", "six"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedTransfer recorded;
        const TransferResult result = recorded.get(c.url);
        EXPECT_TRUE(result.succeeded()) << result.errorText.toStdString();
        EXPECT_EQ(result.data, c.body);
        ASSERT_FALSE(c.server.requests().isEmpty());
        EXPECT_TRUE(c.server.requests().last().startsWith(c.request))
            << c.server.requests().last().constData();
    }

    RecordedTransfer recorded;
    recorded.transfer.get(*ServiceHost::parse(QStringLiteral("[::1]:") +
                                              QString::number(six.port()) +
                                              QStringLiteral("/pre/fix/")),
                          "/api/search?q=1", Generous);
    ASSERT_TRUE(waitUntil([&] { return recorded.ends > 0; }, 30000));
    EXPECT_TRUE(recorded.result->succeeded());
    EXPECT_TRUE(six.requests().last().startsWith(
        "GET /pre/fix/api/search?q=1 HTTP/1.0\r\nHost: [::1]:" + sixPort + "\r\n"));
}
