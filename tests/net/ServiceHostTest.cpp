#include "net/ServiceHost.h"

#include <gtest/gtest.h>

TEST(ServiceHostTest, TheFormsOfAServiceHost) {
    const struct {
        const char* text;
        bool secure;
        const char* host;
        int port;
        const char* top; // url("/files/sorvel/")
        bool loopback;
    } cases[] = {
        {"127.0.0.1:8780", false, "127.0.0.1", 8780, "http://127.0.0.1:8780/files/sorvel/", true},
        {"127.1.2.3", false, "127.1.2.3", 80, "http://127.1.2.3/files/sorvel/", true},
        {"localhost", false, "localhost", 80, "http://localhost/files/sorvel/", true},
        {"LOCALHOST:81", false, "LOCALHOST", 81, "http://LOCALHOST:81/files/sorvel/", true},
        {"http://127.0.0.1:8780", false, "127.0.0.1", 8780, "http://127.0.0.1:8780/files/sorvel/",
         true},
        {"videos.example.org", false, "videos.example.org", 80,
         "http://videos.example.org/files/sorvel/", false},
        {"https://videos.example.org", true, "videos.example.org", 443,
         "https://videos.example.org/files/sorvel/", false},
        {"HTTPS://h:8443", true, "h", 8443, "https://h:8443/files/sorvel/", false},
        {"https://127.0.0.1:8780", true, "127.0.0.1", 8780, "https://127.0.0.1:8780/files/sorvel/",
         false},
        {"a-b.c:1", false, "a-b.c", 1, "http://a-b.c:1/files/sorvel/", false},
        {"h:65535", false, "h", 65535, "http://h:65535/files/sorvel/", false},
        {"xn--eckwd4c7c.example:8080", false, "xn--eckwd4c7c.example", 8080,
         "http://xn--eckwd4c7c.example:8080/files/sorvel/", false},
        {"192.0.2.1:8780", false, "192.0.2.1", 8780, "http://192.0.2.1:8780/files/sorvel/", false},
        {"0.0.0.0:8780", false, "0.0.0.0", 8780, "http://0.0.0.0:8780/files/sorvel/", false},
        {"localhost.example", false, "localhost.example", 80,
         "http://localhost.example/files/sorvel/", false},
        {"[::1]:8780", false, "::1", 8780, "http://[::1]:8780/files/sorvel/", true},
        {"https://[2001:DB8::1]", true, "2001:DB8::1", 443, "https://[2001:DB8::1]/files/sorvel/",
         false},
        {"[::ffff:127.0.0.1]", false, "::ffff:127.0.0.1", 80,
         "http://[::ffff:127.0.0.1]/files/sorvel/", false},
        // A path is a prefix; a slash at its end goes.
        {"http://h/", false, "h", 80, "http://h/files/sorvel/", false},
        {"https://h:8443/svc/sorvel/", true, "h", 8443, "https://h:8443/svc/sorvel/files/sorvel/",
         false},
        {"h/a%20b~", false, "h", 80, "http://h/a%20b~/files/sorvel/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<ServiceHost> host = ServiceHost::parse(QString::fromUtf8(c.text));
        ASSERT_TRUE(host);
        EXPECT_EQ(host->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(host->isSecure(), c.secure);
        EXPECT_EQ(host->host(), QString::fromUtf8(c.host));
        EXPECT_EQ(host->port(), c.port);
        EXPECT_EQ(host->url(QStringLiteral("/files/sorvel/")), QString::fromUtf8(c.top));
        EXPECT_EQ(host->isLoopback(), c.loopback);
    }
    EXPECT_EQ(ServiceHost::parse(QStringLiteral("h:80"))->authority(), QStringLiteral("h"));
    EXPECT_EQ(ServiceHost::parse(QStringLiteral("https://h:80"))->authority(),
              QStringLiteral("h:80"));
    EXPECT_EQ(ServiceHost::parse(QStringLiteral("[::1]:80"))->authority(), QStringLiteral("[::1]"));
    EXPECT_EQ(ServiceHost::parse(QStringLiteral("[::1]:81/p"))->authority(),
              QStringLiteral("[::1]:81"));
    EXPECT_EQ(ServiceHost::parse(QStringLiteral("h/p/q/"))->pathPrefix(), QStringLiteral("/p/q"));
    EXPECT_EQ(ServiceHost::parse(QStringLiteral("h/"))->pathPrefix(), QString());
}

TEST(ServiceHostTest, WhatIsNoServiceHost) {
    for (const char* text :
         {"",          ":80",         "h:",     "h:0",       "h:65536", "h:080",   "https://",
          "ftp://h",   "https:/h",    "h p",    "-h",        "h-:1",    "h:80:81", "a..b",
          "ホスト",    "127.0.0.1:x", "user@h", "u:pw@h:80", "[::1",    "::1",     "[::1]x",
          "[1.2.3.4]", "[::g]",       "[]",     "h/a/../b",  "h/./b",   "h//b",    "h/a b",
          "h/p?q=1",   "h/p#f",       "h/%zz",  "h/猫"})
        EXPECT_FALSE(ServiceHost::parse(QString::fromUtf8(text))) << text;
}

TEST(ServiceHostTest, TheBuildsHostIsOne) {
    EXPECT_EQ(ServiceHost::ofBuild().text(), QStringLiteral(SORVEL_SERVICE_HOST));
}
