#pragma once

#include "ScriptedHttpServer.h"
#include "SearchTestUtil.h"

#include <QUrlQuery>

#include <chrono>

// The search service and its thumbnails on one loopback server that answers each request after
// the latency, as a distant server would (this machine offers no netem). It reports 100 results;
// a page holds twenty, result n with its own picture /p<n>.jpg. Every answer carries its length
// and closes its connection, as HTTP/1.0 answers do, so each request costs one connection.
class DelayingService {
public:
    static constexpr int Pictures = 20;

    explicit DelayingService(std::chrono::milliseconds latency)
        : m_picture(withLength(jpegOf(QColor(40, 90, 200)), "image/jpeg"))
        , m_server(
              [this, latency](ScriptedHttpServer::Connection& c) {
                  const QByteArray target = ScriptedHttpServer::target(c.readRequest());
                  c.stall(latency);
                  c.send(target.contains("api_yahoo.php") ? answer(target) : m_picture);
              },
              ScriptedHttpServer::concurrently()) {}

    QByteArray host() const { return m_server.hostAndPort(); }
    // The picture of result n (from 1).
    QByteArray pictureUrl(int n) const {
        return m_server.url("/p" + QByteArray::number(n) + ".jpg");
    }
    QByteArray answerUrl() const {
        return m_server.url("/files/sorvel/api_yahoo.php?&query=cat&results=20&start=1");
    }
    QList<QByteArray> requestHeaders() const { return m_server.requests(); }

private:
    static QByteArray withLength(const QByteArray& body, const QByteArray& type) {
        return ScriptedHttpServer::response(
            200, body,
            {"Content-Type: " + type, "Content-Length: " + QByteArray::number(body.size())});
    }

    QByteArray answer(const QByteArray& target) const {
        const int start = QUrlQuery(QString::fromLatin1(target.mid(target.indexOf('?') + 1)))
                              .queryItemValue(QStringLiteral("start"))
                              .toInt();
        QByteArray blocks;
        for (int n = start; n < start + Pictures; ++n)
            blocks += resultBlock("t" + QByteArray::number(n), "60", "Youtube", "", pictureUrl(n));
        return withLength(answerOf(100, blocks), "text/xml; charset=utf-8");
    }

    QByteArray m_picture;
    ScriptedHttpServer m_server;
};
