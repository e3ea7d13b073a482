#include "CannedSearchController.h"
#include "FakeSearchView.h"
#include "TestUtil.h"

#include "platform/AppDir.h"
#include "search/SearchRequest.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

const QString path = QStringLiteral("http://svc.test/files/sorvel/api_yahoo.php?");

// Records each URL asked for; the answers fail, so that no page is shown.
class SearchRequestTest : public ::testing::Test {
protected:
    SearchRequestTest() {
        client.settings.resultsPerPage = 20;
        client.settings.uniqueId = QStringLiteral("1234-5678-9012-3456");
        client.failure = TransferFailure::NoConnection;
    }

    QString search(const QString& keyword) {
        client.search(keyword);
        return client.requests.isEmpty() ? QString() : client.requests.back();
    }

    QString Page(int page, int pageCount, int total) {
        client.paging.currentPage = page;
        client.paging.pageCount = pageCount;
        client.paging.totalResults = total;
        client.loadResultPage(page);
        return client.requests.back();
    }

    RecordedMessages messages;
    FakeSearchView view;
    CannedSearchController client{view};
};

} // namespace

TEST_F(SearchRequestTest, ExampleRequestOfPageThreeOfTwelve) {
    client.settings.resultsPerPage = 10;
    search(QStringLiteral("cat video"));
    EXPECT_EQ(Page(3, 12, 118), path + "&query=cat%E3%80%80video&results=10&start=21&adult_ok=0"
                                       "&site=&uniqueid=1234-5678-9012-3456&ver=3.2");
}

TEST_F(SearchRequestTest, KeywordsAreNormalisedThenEncodedAsUtf8) {
    const struct {
        QString keyword;
        QString query;
    } cases[] = {
        {QStringLiteral("a b"), QStringLiteral("a%E3%80%80b")},
        {QStringLiteral("C:\\x"), QStringLiteral("C%EF%BC%9A%EF%BF%A5x")},
        {QStringLiteral("ソ\\"), QStringLiteral("%E3%82%BD%EF%BF%A5")},
        {QStringLiteral("表|示"), QStringLiteral("%E8%A1%A8%EF%BD%9C%E7%A4%BA")},
        {QStringLiteral("  "), QStringLiteral("%E3%80%80%E3%80%80")},
        {QStringLiteral("a/b*c?\"<>"),
         QStringLiteral("a%EF%BC%8Fb%EF%BC%8Ac%EF%BC%9F%E2%80%9D%EF%BC%9C%EF%BC%9E")},
        {QStringLiteral("x-y_z.~"), QStringLiteral("x%2Dy%5Fz%2E%7E")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(search(c.keyword), path + "&query=" + c.query +
                                         "&results=20&start=1&adult_ok=0&site="
                                         "&uniqueid=1234-5678-9012-3456&ver=3.2")
            << c.keyword.toStdString();
        EXPECT_EQ(client.keyword(), c.keyword); // kept as typed
    }
}

TEST_F(SearchRequestTest, NormalisationWorksOnCharactersNotBytes) {
    // "ソ" is 83 5C and "表" 95 5C in Shift-JIS: their second bytes are no backslash.
    EXPECT_EQ(normalizeKeyword(QStringLiteral("ソ表\\")), QStringLiteral("ソ表\uFFE5"));
    EXPECT_EQ(normalizeKeyword(QStringLiteral("\\/:*?\"<>| ")),
              QStringLiteral("\uFFE5\uFF0F\uFF1A\uFF0A\uFF1F\u201D\uFF1C\uFF1E\uFF5C\u3000"));
}

TEST_F(SearchRequestTest, CountAndStartFollowThePagingState) {
    search(QStringLiteral("猫"));
    EXPECT_TRUE(Page(5, 5, 95).endsWith("&results=15&start=81&adult_ok=0&site=&uniqueid="
                                        "1234-5678-9012-3456&ver=3.2"));
    EXPECT_TRUE(Page(45, 45, 900).contains("&results=20&start=881&"));
    EXPECT_TRUE(Page(4, 5, 95).contains("&results=20&start=61&"));
    EXPECT_TRUE(Page(1, 1, 20).contains("&results=20&start=1&"));

    // A new search after page 7 starts over with a full first page.
    Page(7, 10, 200);
    EXPECT_TRUE(search(QStringLiteral("犬")).contains("&results=20&start=1&"));
    EXPECT_EQ(client.paging.currentPage, 1);
    EXPECT_EQ(client.paging.pageCount, 0);
}

// As they are, but for the bytes that may not stand in a request line.
TEST_F(SearchRequestTest, SettingsAreAppendedAsTheyAre) {
    client.settings.adultOk = QStringLiteral("-1");
    client.settings.site = QStringLiteral("video.example.jp\t猫");
    client.settings.uniqueId = QString();
    EXPECT_EQ(search(QStringLiteral("x")), path + "&query=x&results=20&start=1&adult_ok=-1"
                                                  "&site=video.example.jp%09%E7%8C%AB&uniqueid="
                                                  "&ver=3.2");
}

TEST_F(SearchRequestTest, PagingAsksForTheKeywordOfTheLastSearch) {
    search(QStringLiteral("cat"));
    EXPECT_TRUE(Page(2, 3, 50).contains("&query=cat&"));
    EXPECT_EQ(client.keyword(), QStringLiteral("cat"));
}

TEST_F(SearchRequestTest, EmptyKeywordSendsNothing) {
    search(QString());
    EXPECT_TRUE(client.requests.isEmpty());
    EXPECT_TRUE(messages.information.isEmpty());
}

// While the answer is on its way paging is off and stop is on; a failure says so and gives the
// stop back.
TEST_F(SearchRequestTest, PagingIsOffDuringTheFetchAndFailureShowsTheOfflineMessage) {
    view.previousEnabled = view.nextEnabled = true;
    bool offDuringFetch = false;
    client.duringAnswer = [&] {
        offDuringFetch = !view.previousEnabled && !view.nextEnabled && view.stopEnabled;
    };
    search(QStringLiteral("cat"));
    EXPECT_TRUE(offDuringFetch);
    EXPECT_EQ(messages.information,
              QStringList{QStringLiteral("インターネットに接続されていません.")});
    EXPECT_FALSE(view.stopEnabled);
    EXPECT_FALSE(view.previousEnabled);
    EXPECT_FALSE(view.nextEnabled);
    EXPECT_EQ(view.clears, 0);
    EXPECT_FALSE(client.isLoading());
}

// Each kind of failure has its message, naming the host that answered.
TEST_F(SearchRequestTest, EachFailureHasItsMessage) {
    const struct {
        TransferFailure failure;
        const char* information;
        const char* error;
    } cases[] = {
        {TransferFailure::NoConnection, "インターネットに接続されていません.", ""},
        {TransferFailure::Other, "インターネットに接続されていません.", ""},
        {TransferFailure::TimedOut, "svc.test から時間内に応答がありません.", ""},
        {TransferFailure::HttpStatus, "svc.test がエラー 0 を返しました.", ""},
        {TransferFailure::Certificate, "svc.test の証明書を確認できません (canned failure).", ""},
        {TransferFailure::Tls, "svc.test と安全な接続ができません (canned failure).", ""},
        {TransferFailure::Protocol, "svc.test の応答を読み取れません.", ""},
        {TransferFailure::Unusable, "svc.test の応答を使えません (canned failure).", ""},
        {TransferFailure::Truncated, "svc.test の応答が途中で切れました.", ""},
        {TransferFailure::Proxy,
         "プロキシ proxy.test:3128 を経由して接続できません (canned failure).", ""},
        {TransferFailure::ProxySetting,
         "環境変数 all_proxy のプロキシ設定を使えません (canned failure).", ""},
    };
    for (const auto& c : cases) {
        messages.information.clear();
        client.failure = c.failure;
        search(QStringLiteral("cat"));
        EXPECT_EQ(messages.information, QStringList{QString::fromUtf8(c.information)});
        EXPECT_TRUE(messages.errors.isEmpty());
    }
}

// Thumbnails are cached in the program's cache folder (in the tests, one of the run's own).
TEST_F(SearchRequestTest, ThumbnailsAreCachedInTheProgramsCacheFolder) {
    const QString folder = QDir::cleanPath(client.thumbnailCacheDirectory());
    EXPECT_EQ(folder, QDir(cacheDir()).filePath(QStringLiteral("thumbnails")));
    EXPECT_TRUE(folder.startsWith(qEnvironmentVariable("XDG_CACHE_HOME") + u'/'));
}
