#include "net/NetworkPolicy.h"

#include <QDir>
#include <QFile>
#include <QSet>

namespace {

// Where OpenSSL looks for the system's authorities when SSL_CERT_DIR does not say.
const QString SystemCertificateFolder = QStringLiteral("/usr/lib/ssl/certs");

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The PEM certificates of a folder, each once (the folder holds links by hash beside them).
QByteArray folderCertificates(const QString& path) {
    QByteArray pem;
    QSet<QByteArray> seen;
    const QFileInfoList files = QDir(path).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& file : files) {
        const QByteArray bytes = fileBytes(file.filePath());
        if (!bytes.contains("-----BEGIN CERTIFICATE-----") || seen.contains(bytes))
            continue;
        seen.insert(bytes);
        pem += bytes + '\n';
    }
    return pem;
}

} // namespace

NetworkPolicy NetworkPolicy::fromEnvironment() {
    return fromVariables([](const char* name) { return qgetenv(name); });
}

NetworkPolicy NetworkPolicy::fromVariables(const ProxyRules::Environment& variable) {
    NetworkPolicy policy;
    policy.proxies = ProxyRules::fromVariables(variable);
    // OpenSSL would take a file the user names beside the system's folder, Qt only the system's:
    // the two stacks would trust different servers. Named, the file and the folder become the
    // one list both take.
    const QByteArray file = variable("SSL_CERT_FILE");
    const QByteArray folder = variable("SSL_CERT_DIR");
    if (!file.isEmpty() || !folder.isEmpty()) {
        if (!file.isEmpty())
            policy.trustedCertificates = fileBytes(QFile::decodeName(file)) + '\n';
        policy.trustedCertificates += folderCertificates(
            folder.isEmpty() ? SystemCertificateFolder : QFile::decodeName(folder));
        if (!policy.trustedCertificates.contains("-----BEGIN CERTIFICATE-----"))
            policy.trustedCertificates.clear();
    }
    return policy;
}
