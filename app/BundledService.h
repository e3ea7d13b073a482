#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

class QProcess;
class QTcpSocket;
class ServiceHost;

// The bundled search service as the program runs it for itself. When the service host is on
// this machine's loopback (localhost, 127.0.0.0/8) and nothing answers there, no other service can
// be meant than the one that came with the program: it starts sorvel-service on that address and
// port and ends it when the program ends. A service that answers there, whoever runs it, is used
// as it is. What the service writes on its standard error goes on to the program's.
//
// Starting is a state, not a wait: start() returns at once, and ready() or failed() says how it
// ended, from the event loop.
class BundledService final : public QObject {
    Q_OBJECT
public:
    // How long the service may take to start listening.
    static constexpr std::chrono::milliseconds StartTimeout{10000};

    explicit BundledService(QObject* parent = nullptr);
    // Ends the service it started: SIGTERM, then a wait (SIGKILL for one that does not end).
    ~BundledService() override;
    Q_DISABLE_COPY_MOVE(BundledService)

    // sorvel-service beside the program's executable, else the one on PATH; empty for none.
    static QString findExecutable();

    // Makes sure that a service answers at serviceHost when it is a loopback host: when nothing
    // answers there, starts executable (findExecutable() when empty) on its address and port.
    // ready() follows once a service answers or listens (at once for any other host), failed()
    // with a message for the user when none can be started; a service that did not listen in
    // time is ended.
    void start(const ServiceHost& serviceHost, const QString& executable = QString(),
               std::chrono::milliseconds timeout = StartTimeout);
    // Ends a start still under way, for a program that is asked to end: neither signal follows.
    // A service it started runs on until this object goes.
    void abandon();

    // Whether a service that this object started runs.
    bool isRunning() const;

signals:
    void ready();
    void failed(const QString& message);

private:
    // Whether something takes a connection at the service's address.
    void probe(const std::function<void()>& answered, const std::function<void()>& notAnswered);
    void startDeadline(int milliseconds, std::function<void()> expired);
    void launch();
    void handleOutput();
    void handleEnd();
    // Ends the start under way: false when none was.
    bool endStart();
    void succeed();
    void fail(const QString& message);
    // Ends the started service: SIGTERM, then SIGKILL for one that does not end in time; what it
    // wrote last on its standard error is passed on.
    void stopProcess();
    void forwardStandardError();

    QString m_executable;
    QString m_address;
    int m_port = 0;
    std::chrono::milliseconds m_timeout{StartTimeout};
    bool m_starting = false;
    std::unique_ptr<QTcpSocket> m_probe;
    std::unique_ptr<QProcess> m_process;
    // The probe's time, then the start's.
    QTimer m_deadline;
    std::function<void()> m_whenExpired;
    QByteArray m_output;
    // The service's last line on its standard error, for a message when it fails.
    QByteArray m_lastErrorLine;
    QByteArray m_pendingError;
};
