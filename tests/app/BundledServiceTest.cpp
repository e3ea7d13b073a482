#include "ScriptedHttpServer.h"
#include "TestUtil.h"

#include "app/BundledService.h"
#include "net/ServiceHost.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

using namespace std::chrono_literals;

namespace {

ServiceHost serviceHost(const QString& text) {
    return *ServiceHost::parse(text);
}

ServiceHost loopbackHost(quint16 port) {
    return serviceHost(QStringLiteral("127.0.0.1:%1").arg(port));
}

// Whether something accepts connections at the host.
bool answers(const ServiceHost& host) {
    QTcpSocket socket;
    socket.connectToHost(host.host(), quint16(host.port()));
    return socket.waitForConnected(2000);
}

// Starts the service as the program does and waits for the end of the start: the message of
// failed(), or nothing.
std::optional<QString>
startAndWait(BundledService& service, const ServiceHost& host, const QString& executable = {},
             std::chrono::milliseconds timeout = BundledService::StartTimeout) {
    std::optional<QString> failure;
    bool ended = false;
    const QMetaObject::Connection ready =
        QObject::connect(&service, &BundledService::ready, [&] { ended = true; });
    const QMetaObject::Connection failed =
        QObject::connect(&service, &BundledService::failed, [&](const QString& message) {
            ended = true;
            failure = message;
        });
    service.start(host, executable, timeout);
    EXPECT_FALSE(ended) << "ended within the call";
    EXPECT_TRUE(waitUntil([&] { return ended; }, 20000));
    QObject::disconnect(ready);
    QObject::disconnect(failed);
    return failure;
}

// A shell script standing in for sorvel-service.
QString writeScript(const QTemporaryDir& dir, const char* name, const QByteArray& body) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("#!/bin/sh\n" + body + "\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// The process id a stand-in script wrote into its file (it writes before it waits).
qint64 scriptPid(const QString& path) {
    return readFileBytes(path).trimmed().toLongLong();
}

} // namespace

// The real service at a free port where nothing answers: started, answering, ended with the
// object.
TEST(BundledServiceTest, StartsTheServiceWhereNothingAnswersAndEndsItAtTheEnd) {
    for (const char* hostName : {"127.0.0.1", "localhost", "[::1]"}) {
        SCOPED_TRACE(hostName);
        if (hostName[0] == '[' && !ScriptedHttpServer::hasIpv6Loopback())
            continue;
        const ServiceHost host = serviceHost(QStringLiteral("%1:%2")
                                                 .arg(QLatin1String(hostName))
                                                 .arg(ScriptedHttpServer::closedPort()));
        ASSERT_FALSE(answers(host));
        {
            BundledService service;
            ASSERT_EQ(startAndWait(service, host, QStringLiteral(SORVEL_SERVICE_EXECUTABLE)),
                      std::nullopt);
            EXPECT_TRUE(service.isRunning());
            EXPECT_TRUE(answers(host));
            // Asked again, it starts no second one.
            EXPECT_EQ(startAndWait(service, host, QStringLiteral("/nonexistent/sorvel-service")),
                      std::nullopt);
            EXPECT_TRUE(service.isRunning());
        }
        EXPECT_FALSE(answers(host));
    }
}

// Whatever answers there is used: a service a developer started, another user's, another
// program; a host that is not the loopback's root is never the bundled service.
TEST(BundledServiceTest, AServiceThatAnswersOrAHostElsewhereIsUsedAsItIs) {
    ScriptedHttpServer server(ScriptedHttpServer::reply(ScriptedHttpServer::response(200, "ok")));
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("started"));
    const QString script = writeScript(dir, "sorvel-service", "touch '" + marker.toUtf8() + "'");
    for (const QString& host :
         {QString::fromLatin1(server.hostAndPort()), QStringLiteral("192.0.2.1:8780"),
          QStringLiteral("videos.example.org"), QStringLiteral("https://127.0.0.1:1"),
          // A path: a reverse proxy on this machine; the service serves from the root.
          QStringLiteral("127.0.0.1:1/sorvel")}) {
        BundledService service;
        EXPECT_EQ(startAndWait(service, serviceHost(host), script), std::nullopt)
            << host.toStdString();
        EXPECT_FALSE(service.isRunning());
    }
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(BundledServiceTest, SaysWhyItCannotStart) {
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    const ServiceHost host = loopbackHost(ScriptedHttpServer::closedPort());
    const QString failing =
        writeScript(dir, "failing",
                    "echo 'sorvel-service: 420 entries' >&2\n"
                    "echo 'sorvel-service: cannot listen on 127.0.0.1 port 1' >&2\nexit 1");
    const QString silent =
        writeScript(dir, "silent", "echo $$ > '" + pidFile.toUtf8() + "'\nexec sleep 30");
    const QString dying = writeScript(dir, "dying", "exit 3");
    const struct {
        const char* name;
        QString executable;
        QString message;
    } cases[] = {
        {"fails", failing,
         QStringLiteral("検索サービス %1 を起動できません: sorvel-service: cannot listen on "
                        "127.0.0.1 port 1")
             .arg(failing)},
        {"ends without a word", dying,
         QStringLiteral("検索サービス %1 を起動できません: 終了コード 3").arg(dying)},
        {"never listens", silent,
         QStringLiteral("検索サービス %1 が 0.5 秒のうちに動き始めませんでした").arg(silent)},
        {"no such file", dir.filePath(QStringLiteral("missing")),
         QStringLiteral("検索サービス %1 を起動できません: ")
             .arg(dir.filePath(QStringLiteral("missing")))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BundledService service;
        const QString message = startAndWait(service, host, c.executable, 500ms).value_or("none");
        EXPECT_TRUE(message.startsWith(c.message)) << message.toStdString();
        EXPECT_FALSE(service.isRunning());
    }
    // The one that never listened was ended.
    const qint64 pid = scriptPid(pidFile);
    ASSERT_GT(pid, 0);
    EXPECT_NE(::kill(pid_t(pid), 0), 0);
}

TEST(BundledServiceTest, NoServiceToBeFound) {
    QTemporaryDir empty;
    const ScopedVariable path("PATH", empty.path());
    BundledService service;
    EXPECT_EQ(startAndWait(service, loopbackHost(ScriptedHttpServer::closedPort())),
              QStringLiteral("検索サービス sorvel-service が見つかりません"));
}

// A program asked to end while its service starts abandons the start at once: neither end is
// reported; the service goes with the object.
TEST(BundledServiceTest, AnAbandonedStartEndsAtOnce) {
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    const QString silent =
        writeScript(dir, "silent", "echo $$ > '" + pidFile.toUtf8() + "'\nexec sleep 30");
    {
        BundledService service;
        int ends = 0;
        QObject::connect(&service, &BundledService::ready, [&] { ++ends; });
        QObject::connect(&service, &BundledService::failed, [&] { ++ends; });
        service.start(loopbackHost(ScriptedHttpServer::closedPort()), silent, 20s);
        ASSERT_TRUE(waitUntil([&] { return scriptPid(pidFile) > 0; }));
        service.abandon();
        waitUntil([] { return false; }, 200);
        EXPECT_EQ(ends, 0);
        EXPECT_TRUE(service.isRunning());
    }
    const qint64 pid = scriptPid(pidFile);
    ASSERT_GT(pid, 0);
    EXPECT_NE(::kill(pid_t(pid), 0), 0);
}
