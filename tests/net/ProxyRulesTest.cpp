#include "TestUtil.h"

#include "net/ProxyRules.h"

#include <QMap>

#include <gtest/gtest.h>

namespace {

ProxyRules rulesOf(const QMap<QByteArray, QByteArray>& variables) {
    return ProxyRules::fromVariables(
        [variables](const char* name) { return variables.value(QByteArray(name)); });
}

// The proxy a request goes through, as "scheme://host:port", "direct", or "refused by" and the
// variable that names a proxy that cannot be used.
QByteArray routeOf(const ProxyRules& rules, const QByteArray& scheme, const QByteArray& host) {
    const std::optional<ProxyServer> server = rules.proxyFor(scheme, host);
    if (!server)
        return "direct";
    return server->isUsable() ? server->url() : "refused by " + server->variable;
}

} // namespace

TEST(ProxyRulesTest, VariablesAreReadAsCurlReadsThem) {
    const struct {
        const char* name;
        QMap<QByteArray, QByteArray> variables;
        QByteArray http;
        QByteArray https;
    } cases[] = {
        {"none", {}, "direct", "direct"},
        {"http_proxy for http only", {{"http_proxy", "p:3128"}}, "http://p:3128", "direct"},
        // A web server's CGI sets HTTP_PROXY from a request's Proxy header: never read.
        {"HTTP_PROXY is not read", {{"HTTP_PROXY", "p:3128"}}, "direct", "direct"},
        {"HTTPS_PROXY is", {{"HTTPS_PROXY", "s:8443"}}, "direct", "http://s:8443"},
        {"the lower case first",
         {{"https_proxy", "a:1"}, {"HTTPS_PROXY", "b:2"}},
         "direct",
         "http://a:1"},
        {"all_proxy for the rest",
         {{"all_proxy", "all:9"}, {"https_proxy", "s:1"}},
         "http://all:9",
         "http://s:1"},
        {"ALL_PROXY too", {{"ALL_PROXY", "all:9"}}, "http://all:9", "http://all:9"},
        {"an empty one is not set",
         {{"http_proxy", ""}, {"all_proxy", "all:9"}},
         "http://all:9",
         "http://all:9"},
        {"curl's port", {{"http_proxy", "http://p"}}, "http://p:1080", "direct"},
        {"SOCKS5", {{"all_proxy", "socks5h://s:1"}}, "socks5h://s:1", "socks5h://s:1"},
        // Never around a proxy the user set, as curl never goes.
        {"unusable ones",
         {{"http_proxy", "ftp://p:1"}, {"HTTPS_PROXY", "http://:1"}},
         "refused by http_proxy",
         "refused by HTTPS_PROXY"},
        {"an unusable all_proxy",
         {{"all_proxy", "http://"}},
         "refused by all_proxy",
         "refused by all_proxy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProxyRules rules = rulesOf(c.variables);
        EXPECT_EQ(routeOf(rules, "http", "example.com"), c.http);
        EXPECT_EQ(routeOf(rules, "https", "example.com"), c.https);
        EXPECT_EQ(rules.isEmpty(), c.http == "direct" && c.https == "direct");
    }
}

TEST(ProxyRulesTest, CredentialsAndAddressesOfTheProxy) {
    const std::optional<ProxyServer> server = parseProxyServer("http://us%40er:p%3Ass@[::1]:3128/");
    ASSERT_TRUE(server);
    EXPECT_EQ(server->userName, "us@er");
    EXPECT_EQ(server->password, "p:ss");
    EXPECT_EQ(server->host, "::1");
    EXPECT_EQ(server->authority(), "[::1]:3128");
    EXPECT_FALSE(parseProxyServer("  "));
}

// Each value against the decision curl 7.88 makes: the proxy it uses, or a refusal. Where the
// program differs it says why.
TEST(ProxyRulesTest, ValuesCurlRefusesAreRefused) {
    const struct {
        QByteArray value;
        QByteArray route; // or the start of the problem
    } cases[] = {
        {"p", "http://p:1080"},
        {"HTTP://p:9", "http://p:9"},
        {"http://u:p@p:9", "http://p:9"},
        {"http://[::1]:9", "http://[::1]:9"},
        {"socks5://p:9", "socks5://p:9"},
        {"socks5h://p:9", "socks5h://p:9"},
        {"http://", "Unsupported proxy syntax"},
        {"http://:80", "Unsupported proxy syntax"},
        {"http://p:99999", "Unsupported proxy syntax"},
        {"http://p:abc", "Unsupported proxy syntax"},
        {"http://[::1", "Unsupported proxy syntax"},
        {"ftp://p:3128", "Unsupported proxy scheme ftp"},
        {"gopher://p", "Unsupported proxy scheme gopher"},
        // curl connects to port 0, which no proxy listens on.
        {"p:0", "Unsupported proxy syntax"},
        // curl uses these; the thumbnails' Qt Network cannot, so no part of the program does.
        {"https://p:9", "Unsupported proxy scheme https"},
        {"socks4://p:9", "Unsupported proxy scheme socks4"},
        {"socks4a://p:9", "Unsupported proxy scheme socks4a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.constData());
        const std::optional<ProxyServer> server = parseProxyServer(c.value);
        ASSERT_TRUE(server);
        EXPECT_EQ(server->isUsable() ? server->url() : server->problem.toLatin1(), c.route);
    }
}

TEST(ProxyRulesTest, NoProxyNamesHostsDomainsAndAddresses) {
    const struct {
        QByteArray noProxy;
        QByteArray host;
        bool direct;
    } cases[] = {
        {"example.com", "example.com", true},
        {"example.com", "www.example.com", true},
        {"example.com", "nonexample.com", false},
        {".example.com", "www.example.com", true},
        {".example.com", "example.com", true},
        {"example.com.", "EXAMPLE.com.", true},
        {"www.example.com", "example.com", false},
        {"a.test, example.com ,b.test", "example.com", true},
        // A blank without a comma ends the list, as in curl.
        {"a.test example.com", "example.com", false},
        {"*", "anything.test", true},
        {"*.example.com", "www.example.com", false},
        {"127.0.0.1", "127.0.0.1", true},
        {"127.0.0.1", "127.0.0.2", false},
        {"10.0.0.0/8", "10.1.2.3", true},
        {"10.0.0.0/8", "11.1.2.3", false},
        {"192.168.1.0/24", "192.168.1.200", true},
        {"::1", "[::1]", true},
        {"fd00::/8", "fd12::5", true},
        {"localhost", "127.0.0.1", false},
        {"", "example.com", false},
    };
    for (const auto& c : cases) {
        const ProxyRules rules = rulesOf({{"http_proxy", "p:1"}, {"no_proxy", c.noProxy}});
        EXPECT_EQ(rules.bypasses(c.host), c.direct) << c.noProxy.data() << " / " << c.host.data();
        EXPECT_EQ(routeOf(rules, "http", c.host) == "direct", c.direct);
    }
    EXPECT_TRUE(
        rulesOf({{"http_proxy", "p:1"}, {"NO_PROXY", "example.com"}}).bypasses("example.com"));
    // As in curl, a host no_proxy names is reached directly even when the proxy is unusable.
    const ProxyRules unusable = rulesOf({{"http_proxy", "http://"}, {"no_proxy", "example.com"}});
    EXPECT_EQ(routeOf(unusable, "http", "example.com"), "direct");
    EXPECT_EQ(routeOf(unusable, "http", "example.org"), "refused by http_proxy");
}

TEST(ProxyRulesTest, TheWebEngineGetsTheSameProxies) {
    // Without any variable the engine follows the desktop's settings; with HTTP_PROXY alone it
    // would read that one, which nothing else does.
    EXPECT_EQ(rulesOf({}).chromiumSwitches(), QStringList());
    EXPECT_EQ(rulesOf({{"HTTP_PROXY", "p:1"}}).chromiumSwitches(),
              QStringList{QStringLiteral("--no-proxy-server")});
    EXPECT_EQ(rulesOf({{"http_proxy", "p:1"}, {"no_proxy", "*"}}).chromiumSwitches(),
              QStringList{QStringLiteral("--no-proxy-server")});
    EXPECT_EQ(rulesOf({{"http_proxy", "http://u:pw@p:1"},
                       {"https_proxy", "socks5h://s:2"},
                       {"no_proxy", ".example.com, 10.0.0.0/8, ::1"}})
                  .chromiumSwitches(),
              (QStringList{QStringLiteral("--proxy-server=http=http://p:1;https=socks5://s:2"),
                           QStringLiteral("--proxy-bypass-list=example.com,*.example.com,"
                                          "10.0.0.0/8,[::1]")}));
    EXPECT_EQ(
        rulesOf({{"all_proxy", "socks4://s:1"}}).chromiumSwitches(),
        QStringList{QStringLiteral("--proxy-server=http=http://unusable-proxy-variable.invalid:"
                                   "1;https=http://unusable-proxy-variable.invalid:1")});

    const ScopedVariable flags("QTWEBENGINE_CHROMIUM_FLAGS", QStringLiteral("--disable-gpu"));
    EXPECT_TRUE(passProxiesToWebEngine(rulesOf({{"all_proxy", "p:1"}})));
    EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"),
              "--disable-gpu --proxy-server=http=http://p:1;https=http://p:1");
    // Proxy switches of the user's own are left alone.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--proxy-server=mine:8");
    EXPECT_FALSE(passProxiesToWebEngine(rulesOf({{"all_proxy", "p:1"}})));
    EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), "--proxy-server=mine:8");
}
