#include "net/NetworkPolicy.h"
#include "net/HttpTransfer.h"
#include "net/ThumbnailDownloader.h"

#include "ScriptedHttpServer.h"
#include "TestCertificates.h"
#include "TestUtil.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// What a secure server says to each stack under the policy: the answer's data, the picture's.
std::pair<QByteArray, QByteArray> askBoth(const NetworkPolicy& policy, const QByteArray& url) {
    HttpTransfer transfer;
    transfer.setPolicy(policy);
    std::optional<TransferResult> answer;
    QObject::connect(&transfer, &HttpTransfer::finished,
                     [&](const TransferResult& result) { answer = result; });
    transfer.get(url, {10000, 10000});
    ThumbnailDownloader pictures;
    pictures.setCacheDirectory(QString());
    pictures.setPolicy(policy);
    std::optional<TransferResult> picture;
    QObject::connect(&pictures, &ThumbnailDownloader::finished,
                     [&](int, const TransferResult& result) { picture = result; });
    pictures.fetch(QUrl::fromEncoded(url));
    EXPECT_TRUE(waitUntil([&] { return answer && picture; }, 20000));
    return {answer.value_or(TransferResult{}).data, picture.value_or(TransferResult{}).data};
}

} // namespace

// The authorities a user names in SSL_CERT_FILE and SSL_CERT_DIR are the one list both stacks
// trust, the search's and the thumbnails'; unnamed, both trust the system's.
TEST(NetworkPolicyTest, OneTrustStoreForBothStacks) {
    const TestAuthority authority;
    ScriptedHttpServer server(ScriptedHttpServer::reply(ScriptedHttpServer::response(200, "both")),
                              tlsServerOptions(authority.issue({"localhost"}), true));
    const QByteArray url = "https://localhost:" + QByteArray::number(server.port()) + "/p";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("authority.pem"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(authority.certificatePem());
    out.close();
    QTemporaryDir emptyFolder;
    const struct {
        const char* name;
        QByteArray certFile;
        QByteArray certDir;
        bool trusted;
    } cases[] = {
        {"the file", QFile::encodeName(file), QFile::encodeName(emptyFolder.path()), true},
        {"the folder", "", QFile::encodeName(dir.path()), true},
        {"neither: the system's", "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NetworkPolicy policy = NetworkPolicy::fromVariables([&](const char* name) {
            if (qstrcmp(name, "SSL_CERT_FILE") == 0)
                return c.certFile;
            if (qstrcmp(name, "SSL_CERT_DIR") == 0)
                return c.certDir;
            return QByteArray();
        });
        EXPECT_EQ(policy.trustedCertificates.contains(authority.certificatePem()), c.trusted);
        const QByteArray expected = c.trusted ? "both" : "";
        EXPECT_EQ(askBoth(policy, url), std::pair(expected, expected));
    }
}
