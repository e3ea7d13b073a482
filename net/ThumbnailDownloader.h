#pragma once

#include "net/NetworkPolicy.h"
#include "net/TransferResult.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

// Downloads pictures over http and https (Qt Network), a few at a time, each within the policy's
// limits for a picture, through a disk cache and the policy's proxies and trust store. Redirects
// are followed up to the policy's bound, also between http and https. Downloads come in groups
// (one page's pictures): a host that runs out of time is not asked again for the rest of its
// group, so that one slow host cannot hold a whole page.
//
// The cache keeps what the servers allow: a picture without any caching instruction is kept
// for DefaultLifetimeSeconds; one marked no-store is not kept; a stale one is asked for again with
// its validators (ETag, Last-Modified). It is bounded in size, the oldest entries going first.
class ThumbnailDownloader final : public QObject {
    Q_OBJECT
public:
    // At most this many downloads run at once: what browsers open to one host.
    static constexpr int MaxParallel = 6;
    // How long a picture without caching instructions is fresh: thumbnails hardly change, and
    // the bundled service marks its own fresh for a day.
    static constexpr int DefaultLifetimeSeconds = 24 * 60 * 60;
    static constexpr qint64 DefaultCacheSize = 64 * 1024 * 1024;
    // A larger download is no thumbnail.
    static constexpr qint64 MaxPictureBytes = 32 * 1024 * 1024;

    explicit ThumbnailDownloader(QObject* parent = nullptr);
    ~ThumbnailDownloader() override;
    Q_DISABLE_COPY_MOVE(ThumbnailDownloader)

    // The folder of the disk cache, made at the first download that needs it (a program that
    // never searches makes none); an empty path: no cache.
    void setCacheDirectory(const QString& path, qint64 maximumSize = DefaultCacheSize);
    QString cacheDirectory() const;
    // The proxies, trust store and limits of the downloads queued from now on.
    void setPolicy(const NetworkPolicy& policy);

    // Queues the download of url in a group and returns its number; finished() reports it,
    // never before this returns. A URL other than http or https fails.
    int fetch(const QUrl& url, int group = 0);
    // Ends the group's queued and running downloads, which are not reported, and forgets its
    // slow hosts.
    void cancelGroup(int group);
    // The same for every group.
    void cancelAll();
    // Downloads queued or running.
    int pendingCount() const;

signals:
    // The picture's bytes, or why there are none (no answer in time, an HTTP error status, a
    // refused certificate, too large, ...).
    void finished(int id, const TransferResult& result);

private:
    struct Queued {
        int id;
        int group;
        QUrl url;
    };
    struct Running {
        int id;
        int group;
        QString host;
        // Ended by this downloader because it ran out of time, grew too large, or came from a
        // server whose certificate does not name it.
        bool timedOut = false;
        bool tooLarge = false;
        bool certificateRefused = false;
    };

    void startQueued();
    void start(const Queued& download);
    void handleFinished(QNetworkReply* reply);
    // Ends a running download without a report.
    void drop(QNetworkReply* reply);
    // Reports a download that fails without a transfer, once fetch() has returned.
    void failLater(int id, int group, TransferFailure failure, const QString& why);
    // The download's end as a result.
    static TransferResult resultOf(QNetworkReply* reply, const Running& download);
    static QString hostKey(const QUrl& url);

    // Gives the manager its disk cache before the first download after setCacheDirectory().
    void installCache();

    std::unique_ptr<QNetworkAccessManager> m_manager;
    QString m_cachePath;
    qint64 m_cacheSize = DefaultCacheSize;
    bool m_cacheInstalled = true;
    NetworkPolicy m_policy;
    // TLS 1.2 or later, trusting the system's authorities or the policy's.
    QSslConfiguration m_tls;
    QList<Queued> m_queue;
    QHash<QNetworkReply*, Running> m_running;
    // Downloads failed without a transfer, waiting to be reported, with their groups.
    QHash<int, int> m_failing;
    // The hosts that ran out of time, by group.
    QHash<int, QSet<QString>> m_slowHosts;
    int m_nextId = 1;
};
