#include "app/BundledService.h"

#include "net/ServiceHost.h"
#include "platform/AppDir.h"
#include "platform/Exception.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>

namespace {

const QString ServiceProgram = QStringLiteral("sorvel-service");
// What the service prints on its standard output once it serves.
const QByteArray ListeningLine = "listening on http://";

// How long an ended service may take to stop.
constexpr int StopTimeoutMs = 5000;
// A service at a loopback address takes a connection at once or refuses it; what does neither
// for this long is no service.
constexpr int ProbeTimeoutMs = 2000;

struct HostAndPort {
    QHostAddress address;
    int port = 80;
};

// The loopback address and port of a service host; a null address for any other host. The
// bundled service speaks plain HTTP from the root of its paths: a host named with "https://" or
// with a path prefix is never it.
HostAndPort loopbackAddress(const ServiceHost& serviceHost) {
    if (!serviceHost.isLoopback() || !serviceHost.pathPrefix().isEmpty())
        return {};
    const bool localhost =
        serviceHost.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
    return {localhost ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(serviceHost.host()),
            serviceHost.port()};
}

QString cannotStart(const QString& executable, const QString& why) {
    return QStringLiteral("検索サービス %1 を起動できません: %2").arg(executable, why);
}

} // namespace

BundledService::BundledService(QObject* parent)
    : QObject(parent) {
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        // Run from a copy: the handler may set the next one.
        const std::function<void()> expired = m_whenExpired;
        expired();
    });
}

void BundledService::startDeadline(int milliseconds, std::function<void()> expired) {
    m_whenExpired = std::move(expired);
    m_deadline.start(milliseconds);
}

BundledService::~BundledService() {
    if (m_process)
        stopProcess();
}

QString BundledService::findExecutable() {
    const QFileInfo beside(programFilePath(ServiceProgram));
    if (beside.isFile() && beside.isExecutable())
        return beside.filePath();
    return QStandardPaths::findExecutable(ServiceProgram);
}

bool BundledService::isRunning() const {
    return m_process && m_process->state() != QProcess::NotRunning;
}

void BundledService::start(const ServiceHost& serviceHost, const QString& executable,
                           std::chrono::milliseconds timeout) {
    abandon();
    m_starting = true;
    // A service this object started already serves.
    const HostAndPort target = loopbackAddress(serviceHost);
    if (target.address.isNull() || isRunning()) {
        QTimer::singleShot(0, this, [this] { succeed(); });
        return;
    }
    m_executable = executable;
    m_address = target.address.toString();
    m_port = target.port;
    m_timeout = timeout;
    // First whether something answers there already.
    probe([this] { succeed(); },
          [this] {
              m_probe.release()->deleteLater();
              launch();
          });
}

void BundledService::probe(const std::function<void()>& answered,
                           const std::function<void()>& notAnswered) {
    m_probe = std::make_unique<QTcpSocket>();
    connect(m_probe.get(), &QTcpSocket::connected, this, answered);
    connect(m_probe.get(), &QTcpSocket::errorOccurred, this, notAnswered);
    startDeadline(ProbeTimeoutMs, [this, notAnswered] {
        m_probe->disconnect(this);
        m_probe->abort();
        notAnswered();
    });
    m_probe->connectToHost(QHostAddress(m_address), quint16(m_port));
}

void BundledService::launch() {
    const QString program = m_executable.isEmpty() ? findExecutable() : m_executable;
    if (program.isEmpty()) {
        fail(QStringLiteral("検索サービス %1 が見つかりません").arg(ServiceProgram));
        return;
    }
    m_executable = program;
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(program);
    // The service finds its catalogue by itself.
    m_process->setArguments(
        {QStringLiteral("--listen"), m_address, QStringLiteral("--port"), QString::number(m_port)});
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setStandardInputFile(QProcess::nullDevice());
    // Should the program die without ending it, the service ends too.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    connect(m_process.get(), &QProcess::readyReadStandardError, this,
            [this] { forwardStandardError(); });
    connect(m_process.get(), &QProcess::readyReadStandardOutput, this, [this] { handleOutput(); });
    connect(m_process.get(), &QProcess::finished, this, [this] { handleEnd(); });
    connect(m_process.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            handleEnd();
    });
    m_output.clear();
    startDeadline(int(m_timeout.count()), [this] {
        // Its end is no news once the time is up.
        m_process->disconnect(this);
        stopProcess();
        fail(QStringLiteral("検索サービス %1 が %2 秒のうちに動き始めませんでした")
                 .arg(m_executable)
                 .arg(m_timeout.count() / 1000.0));
    });
    m_process->start();
}

void BundledService::handleOutput() {
    // Once it serves, nothing else is read from the standard output; it must not fill up.
    const QByteArray output = m_process->readAllStandardOutput();
    if (!m_starting)
        return;
    m_output += output;
    if (m_output.contains(ListeningLine))
        succeed();
}

void BundledService::handleEnd() {
    if (!m_starting)
        return;
    forwardStandardError();
    if (m_process->error() == QProcess::FailedToStart) {
        fail(cannotStart(m_executable, m_process->errorString()));
        return;
    }
    // Another service may have taken the port meanwhile: then that one serves.
    probe([this] { succeed(); },
          [this] {
              fail(cannotStart(m_executable,
                               m_lastErrorLine.isEmpty()
                                   ? QStringLiteral("終了コード %1").arg(m_process->exitCode())
                                   : QString::fromLocal8Bit(m_lastErrorLine)));
          });
}

bool BundledService::endStart() {
    if (!m_starting)
        return false;
    m_starting = false;
    m_deadline.stop();
    if (m_probe)
        m_probe.release()->deleteLater();
    return true;
}

void BundledService::succeed() {
    if (endStart())
        emit ready();
}

void BundledService::fail(const QString& message) {
    if (endStart())
        emit failed(message);
}

void BundledService::abandon() {
    m_starting = false;
    m_deadline.stop();
    if (m_probe) {
        m_probe->disconnect(this);
        m_probe->abort();
        m_probe.release()->deleteLater();
    }
}

void BundledService::stopProcess() {
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(StopTimeoutMs)) {
            m_process->kill();
            m_process->waitForFinished(StopTimeoutMs);
        }
    }
    forwardStandardError();
}

void BundledService::forwardStandardError() {
    if (!m_process)
        return;
    const QByteArray text = m_process->readAllStandardError();
    if (text.isEmpty())
        return;
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
    m_pendingError += text;
    // Only the last line is wanted; a line without end keeps no more than this.
    constexpr qsizetype Kept = 4096;
    if (m_pendingError.size() > Kept)
        m_pendingError.remove(0, m_pendingError.size() - Kept);
    const qsizetype end = m_pendingError.lastIndexOf('\n');
    if (end < 0)
        return;
    const qsizetype start = m_pendingError.lastIndexOf('\n', end - 1) + 1;
    m_lastErrorLine = m_pendingError.mid(start, end - start);
    m_pendingError.remove(0, end + 1);
}
