#include "net/ThumbnailDownloader.h"

#include "platform/AppDir.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkCacheMetaData>
#include <QNetworkDiskCache>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// Whether the response said how long it may be kept, or that it may not be.
bool hasCachingInstruction(const QNetworkCacheMetaData& metaData) {
    if (metaData.expirationDate().isValid())
        return true;
    for (const auto& [name, value] : metaData.rawHeaders()) {
        const QByteArray lowerName = name.toLower();
        const QByteArray lowerValue = value.toLower();
        if (lowerName == "expires")
            return true;
        if (lowerName == "cache-control" &&
            (lowerValue.contains("max-age") || lowerValue.contains("no-cache") ||
             lowerValue.contains("no-store") || lowerValue.contains("must-revalidate")))
            return true;
        if (lowerName == "pragma" && lowerValue.contains("no-cache"))
            return true;
    }
    return false;
}

// The disk cache with a lifetime for responses that name none: without it every later visit
// would ask the server again.
class ThumbnailCache final : public QNetworkDiskCache {
public:
    using QNetworkDiskCache::QNetworkDiskCache;

    QIODevice* prepare(const QNetworkCacheMetaData& metaData) override {
        return QNetworkDiskCache::prepare(withLifetime(metaData));
    }
    void updateMetaData(const QNetworkCacheMetaData& metaData) override {
        QNetworkDiskCache::updateMetaData(withLifetime(metaData));
    }

private:
    static QNetworkCacheMetaData withLifetime(QNetworkCacheMetaData metaData) {
        if (!hasCachingInstruction(metaData))
            metaData.setExpirationDate(QDateTime::currentDateTimeUtc().addSecs(
                ThumbnailDownloader::DefaultLifetimeSeconds));
        return metaData;
    }
};

// The proxies of ProxyRules for Qt Network. A proxy that cannot be used makes the download fail
// rather than go around it.
class RulesProxyFactory final : public QNetworkProxyFactory {
public:
    explicit RulesProxyFactory(ProxyRules rules)
        : m_rules(std::move(rules)) {}

    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        const QUrl url = query.url();
        const std::optional<ProxyServer> server =
            m_rules.proxyFor(url.scheme().toLatin1(), url.host(QUrl::FullyEncoded).toLatin1());
        if (!server)
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        if (!server->isUsable())
            // Qt finds no suitable proxy in this one and ends the download.
            return {QNetworkProxy(QNetworkProxy::FtpCachingProxy)};
        // Qt's SOCKS5 has the proxy resolve the name, for socks5 as for socks5h.
        const QNetworkProxy::ProxyType type =
            server->scheme == "http" ? QNetworkProxy::HttpProxy : QNetworkProxy::Socks5Proxy;
        QNetworkProxy proxy(type, QString::fromLatin1(server->host),
                            static_cast<quint16>(server->port), QString::fromUtf8(server->userName),
                            QString::fromUtf8(server->password));
        return {proxy};
    }

private:
    ProxyRules m_rules;
};

// Whether a subject alternative name of the certificate names the host, as browsers and curl
// require (RFC 6125): a DNS name equal to it, or "*." and the rest of it for one leftmost
// label; an IP address equal to it. The common name does not count (Qt would take it).
bool alternativeNameMatches(const QSslCertificate& certificate, const QString& host) {
    const auto names = certificate.subjectAlternativeNames();
    const QHostAddress address(host);
    if (!address.isNull()) {
        const QList<QString> addresses = names.values(QSsl::IpAddressEntry);
        return std::any_of(addresses.begin(), addresses.end(),
                           [&](const QString& entry) { return QHostAddress(entry) == address; });
    }
    const QString name = host.toLower();
    const qsizetype dot = name.indexOf(u'.');
    for (const QString& entry : names.values(QSsl::DnsEntry)) {
        const QString pattern = entry.toLower();
        if (pattern == name)
            return true;
        if (pattern.startsWith(QLatin1String("*.")) && pattern.count(u'.') >= 2 && dot > 0 &&
            name.mid(dot) == pattern.mid(1))
            return true;
    }
    return false;
}

} // namespace

ThumbnailDownloader::ThumbnailDownloader(QObject* parent)
    : QObject(parent)
    , m_manager(std::make_unique<QNetworkAccessManager>()) {
    setPolicy(NetworkPolicy());
    connect(m_manager.get(), &QNetworkAccessManager::finished, this,
            [this](QNetworkReply* reply) { handleFinished(reply); });
}

ThumbnailDownloader::~ThumbnailDownloader() {
    cancelAll();
}

void ThumbnailDownloader::setCacheDirectory(const QString& path, qint64 maximumSize) {
    m_manager->setCache(nullptr);
    m_cachePath = path;
    m_cacheSize = maximumSize;
    m_cacheInstalled = path.isEmpty();
}

QString ThumbnailDownloader::cacheDirectory() const {
    return m_cachePath;
}

void ThumbnailDownloader::installCache() {
    if (m_cacheInstalled)
        return;
    m_cacheInstalled = true;
    // The pictures the user looked at are his alone, and a folder that leads elsewhere (a link,
    // someone else's) is not written into: then the pictures are kept in no cache.
    if (!makePrivateDir(m_cachePath)) {
        std::fprintf(stderr, "%s: %s is no folder of the user's own; thumbnails are not cached\n",
                     qPrintable(QCoreApplication::applicationName()), qPrintable(m_cachePath));
        return;
    }
    auto* cache = new ThumbnailCache;
    cache->setCacheDirectory(m_cachePath);
    cache->setMaximumCacheSize(m_cacheSize);
    m_manager->setCache(cache);
}

void ThumbnailDownloader::setPolicy(const NetworkPolicy& policy) {
    m_policy = policy;
    m_manager->setProxyFactory(new RulesProxyFactory(policy.proxies));
    m_tls = QSslConfiguration::defaultConfiguration();
    // The floor of every transfer (TlsSession sets the same for the search answer).
    m_tls.setProtocol(QSsl::TlsV1_2OrLater);
    if (!policy.trustedCertificates.isEmpty())
        m_tls.setCaCertificates(QSslCertificate::fromData(policy.trustedCertificates, QSsl::Pem));
}

int ThumbnailDownloader::fetch(const QUrl& url, int group) {
    const int id = m_nextId++;
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        failLater(id, group, TransferFailure::Other,
                  QStringLiteral("Not a picture's address: %1").arg(url.toString()));
        return id;
    }
    m_queue.append({id, group, url});
    startQueued();
    return id;
}

void ThumbnailDownloader::cancelGroup(int group) {
    m_queue.removeIf([group](const Queued& queued) { return queued.group == group; });
    m_failing.removeIf([group](const auto& failing) { return failing.value() == group; });
    m_slowHosts.remove(group);
    QList<QNetworkReply*> replies;
    for (auto it = m_running.cbegin(); it != m_running.cend(); ++it) {
        if (it->group == group)
            replies << it.key();
    }
    for (QNetworkReply* reply : replies) {
        m_running.remove(reply);
        drop(reply);
    }
    startQueued();
}

void ThumbnailDownloader::cancelAll() {
    m_queue.clear();
    m_failing.clear();
    m_slowHosts.clear();
    const QList<QNetworkReply*> replies = m_running.keys();
    m_running.clear();
    for (QNetworkReply* reply : replies)
        drop(reply);
}

void ThumbnailDownloader::drop(QNetworkReply* reply) {
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

int ThumbnailDownloader::pendingCount() const {
    return static_cast<int>(m_queue.size() + m_running.size() + m_failing.size());
}

QString ThumbnailDownloader::hostKey(const QUrl& url) {
    return url.scheme().toLower() + u'/' + url.host().toLower() + u':' +
           QString::number(url.port(url.scheme().toLower() == QLatin1String("https") ? 443 : 80));
}

void ThumbnailDownloader::failLater(int id, int group, TransferFailure failure,
                                    const QString& why) {
    m_failing.insert(id, group);
    TransferResult result;
    result.failure = failure;
    result.errorText = why;
    QTimer::singleShot(0, this, [this, id, result] {
        if (m_failing.remove(id))
            emit finished(id, result);
    });
}

void ThumbnailDownloader::startQueued() {
    while (m_running.size() < MaxParallel && !m_queue.isEmpty()) {
        const Queued next = m_queue.takeFirst();
        // A host that ran out of time is not asked again: its pictures fail at once.
        if (m_slowHosts.value(next.group).contains(hostKey(next.url)))
            failLater(next.id, next.group, TransferFailure::TimedOut,
                      QStringLiteral("%1 ran out of time before").arg(next.url.host()));
        else
            start(next);
    }
}

void ThumbnailDownloader::start(const Queued& download) {
    installCache();
    QNetworkRequest request(download.url);
    request.setTransferTimeout(m_policy.picture.waitTimeout);
    request.setMaximumRedirectsAllowed(NetworkPolicy::MaxRedirects);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setSslConfiguration(m_tls);

    QNetworkReply* reply = m_manager->get(request);
    m_running.insert(reply, {download.id, download.group, hostKey(download.url)});
    // The server asked for it: a redirect between http and https is followed like any other.
    connect(reply, &QNetworkReply::redirected, reply, &QNetworkReply::redirectAllowed);
    // Before anything is sent over the secure connection.
    connect(reply, &QNetworkReply::encrypted, this, [this, reply] {
        if (m_running.contains(reply) &&
            !alternativeNameMatches(reply->sslConfiguration().peerCertificate(),
                                    reply->url().host(QUrl::FullyEncoded))) {
            m_running[reply].certificateRefused = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64) {
        if (received > MaxPictureBytes && m_running.contains(reply)) {
            m_running[reply].tooLarge = true;
            reply->abort();
        }
    });
    QTimer::singleShot(m_policy.picture.deadline, reply, [this, reply] {
        if (m_running.contains(reply) && reply->isRunning()) {
            m_running[reply].timedOut = true;
            reply->abort();
        }
    });
}

void ThumbnailDownloader::handleFinished(QNetworkReply* reply) {
    reply->deleteLater();
    const auto found = m_running.constFind(reply);
    if (found == m_running.constEnd())
        return;
    const Running download = *found;
    m_running.erase(found);
    const TransferResult result = resultOf(reply, download);
    if (result.failure == TransferFailure::TimedOut)
        m_slowHosts[download.group].insert(download.host);
    startQueued();
    emit finished(download.id, result);
}

TransferResult ThumbnailDownloader::resultOf(QNetworkReply* reply, const Running& download) {
    TransferResult result;
    result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.server = reply->url().authority(QUrl::FullyEncoded).toLatin1();
    if (reply->error() == QNetworkReply::NoError) {
        result.data = reply->readAll();
        // A picture shorter than its announced length is a cut one.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && result.data.size() < length.toLongLong()) {
            result.failure = TransferFailure::Truncated;
            result.errorText = QStringLiteral("Picture cut short: %1 of %2 bytes")
                                   .arg(result.data.size())
                                   .arg(length.toLongLong());
            result.data.clear();
        }
        return result;
    }
    result.errorText = reply->errorString();
    if (download.certificateRefused) {
        result.failure = TransferFailure::Certificate;
        result.errorText = QStringLiteral("No subject alternative name of the certificate names %1")
                               .arg(reply->url().host());
    } else if (download.tooLarge) {
        result.failure = TransferFailure::Protocol;
        result.errorText = QStringLiteral("Larger than %1 bytes").arg(MaxPictureBytes);
    } else if (download.timedOut || reply->error() == QNetworkReply::OperationCanceledError ||
               reply->error() == QNetworkReply::TimeoutError) {
        result.failure = TransferFailure::TimedOut;
    } else if (result.httpStatus >= 400) {
        result.failure = TransferFailure::HttpStatus;
    } else {
        switch (reply->error()) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
            result.failure = TransferFailure::NoConnection;
            break;
        case QNetworkReply::SslHandshakeFailedError:
            result.failure = TransferFailure::Tls;
            break;
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
        case QNetworkReply::ProxyAuthenticationRequiredError:
            result.failure = TransferFailure::Proxy;
            break;
        case QNetworkReply::TooManyRedirectsError:
        case QNetworkReply::ProtocolFailure:
            result.failure = TransferFailure::Protocol;
            break;
        default:
            result.failure = TransferFailure::Other;
            break;
        }
    }
    return result;
}
