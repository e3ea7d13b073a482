#include "CannedSearchController.h"
#include "FakeSearchView.h"
#include "SearchTestUtil.h"
#include "TestUtil.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

const QColor Colour(30, 150, 60);

// A service of 50 results (three pages at 20), every row with a picture of its own.
QByteArray fiftyResults(const QString& url) {
    const QUrlQuery query(QUrl(url).query());
    const int count = query.queryItemValue(QStringLiteral("results")).toInt();
    const int start = query.queryItemValue(QStringLiteral("start")).toInt();
    QByteArray blocks;
    for (int i = start; i < start + count && i <= 50; ++i) {
        const QByteArray n = QByteArray::number(i);
        blocks += resultBlock("T" + n, "60", "Youtube", "http://r/" + n, "http://t/" + n + ".jpg");
    }
    return answerOf(50, blocks);
}

class PrefetchTest : public ::testing::Test {
protected:
    PrefetchTest() {
        client.settings.resultsPerPage = 20;
        client.settings.prefetch = true;
        client.answer = fiftyResults;
        for (int i = 1; i <= 50; ++i)
            client.thumbnails[QStringLiteral("http://t/%1.jpg").arg(i)] = jpegOf(Colour);
    }

    QString pageUrl(int start, int count = 20) const {
        return QStringLiteral("http://svc.test/files/sorvel/api_yahoo.php?&query=%E7%8C%AB"
                              "&results=%1&start=%2&adult_ok=0&site=&uniqueid=&ver=3.2")
            .arg(count)
            .arg(start);
    }

    RecordedMessages messages;
    FakeSearchView view;
    CannedSearchController client{view};
};

} // namespace

// Once page 1 and its pictures are shown, page 2 and its pictures are fetched; the next page
// then asks for nothing and shows at once what came, as it would have shown it without.
TEST_F(PrefetchTest, TheNextPageComesFromWhatWasFetchedAhead) {
    client.search(QStringLiteral("猫"));
    EXPECT_TRUE(client.isPageAheadReady());
    EXPECT_EQ(client.requests, (QStringList{pageUrl(1), pageUrl(21)}));
    EXPECT_EQ(client.thumbnailRequests.size(), 40);
    // Fetched ahead is not shown: the page, its caption and the history are page 1's.
    EXPECT_EQ(view.pageLabels, QStringLiteral("ページ 1/3"));
    EXPECT_EQ(view.column[0].result.title, QStringLiteral("T1"));

    client.showNextPage();
    EXPECT_EQ(client.requests.count(pageUrl(21)), 1) << "page 2 was asked for again";
    EXPECT_EQ(client.thumbnailRequests.count(QStringLiteral("http://t/21.jpg")), 1);
    EXPECT_FALSE(client.isLoading());
    EXPECT_EQ(view.pageLabels, QStringLiteral("ページ 2/3"));
    EXPECT_EQ(view.shownSlots(), 20);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(view.column[i].result.title, QStringLiteral("T%1").arg(21 + i));
        EXPECT_TRUE(centreIs(view.column[i].picture, Colour)) << i;
    }
    EXPECT_EQ(view.caption, QStringLiteral(" -「猫」の動画検索結果 50件"));
    EXPECT_EQ(view.history, QStringList{QStringLiteral("猫")});
    EXPECT_TRUE(view.previousEnabled && view.nextEnabled);
    EXPECT_TRUE(view.status.isEmpty());
    EXPECT_FALSE(view.stopEnabled);

    // Page 3, the last, is fetched ahead in turn; nothing lies beyond it.
    EXPECT_EQ(client.requests.back(), pageUrl(41, 10));
    client.showNextPage();
    EXPECT_EQ(client.requests.size(), 3);
    EXPECT_EQ(view.shownSlots(), 10);
    EXPECT_FALSE(client.hasPageAhead());
    EXPECT_TRUE(messages.information.isEmpty() && messages.errors.isEmpty());
}

// The requests are the ones paging would make without fetching ahead, in the same order.
TEST_F(PrefetchTest, TheRequestsAreThoseOfPagingWithout) {
    QStringList requests[2];
    for (const bool ahead : {false, true}) {
        FakeSearchView otherView;
        CannedSearchController other(otherView);
        other.settings.resultsPerPage = 20;
        other.settings.prefetch = ahead;
        other.answer = fiftyResults;
        other.search(QStringLiteral("猫"));
        other.showNextPage();
        other.showNextPage();
        requests[ahead] = other.requests;
        EXPECT_EQ(otherView.history, QStringList{QStringLiteral("猫")});
    }
    EXPECT_EQ(requests[1], requests[0]);
}

// A page asked for while its answer is still being fetched ahead takes that answer when it
// comes, and its pictures then, without a second request.
TEST_F(PrefetchTest, APageAskedForWhileFetchedAheadWaitsForThatFetch) {
    client.holdAnswers = true;
    client.search(QStringLiteral("猫"));
    client.releaseAnswer();
    ASSERT_TRUE(client.heldAnswer);
    EXPECT_EQ(*client.heldAnswer, pageUrl(21));
    client.showNextPage();
    EXPECT_TRUE(client.isLoading());
    EXPECT_TRUE(view.stopEnabled);
    EXPECT_EQ(view.pageLabels, QStringLiteral("ページ 1/3"));
    client.holdAnswers = false;
    client.releaseAnswer();
    EXPECT_EQ(client.requests.size(), 3); // page 3 ahead, after page 2 came
    EXPECT_EQ(client.requests[1], pageUrl(21));
    EXPECT_EQ(view.pageLabels, QStringLiteral("ページ 2/3"));
    EXPECT_TRUE(centreIs(view.column[19].picture, Colour));
    EXPECT_EQ(client.answerCancellations, 0);
}

// Pictures fetched ahead that have not come yet go to their slots when they come.
TEST_F(PrefetchTest, PicturesStillComingAheadFillTheirSlotsOnceShown) {
    client.search(QStringLiteral("猫"));
    client.showPreviousPage(); // nothing before page 1
    client.holdThumbnails = true;
    client.showNextPage(); // page 2 from what was fetched ahead; page 3 ahead, held
    ASSERT_EQ(client.held.size(), 10);
    client.release(4);
    client.showNextPage();
    EXPECT_EQ(view.pageLabels, QStringLiteral("ページ 3/3"));
    EXPECT_TRUE(centreIs(view.column[4].picture, Colour));
    EXPECT_FALSE(view.hasPicture(5) || view.column[5].standIn);
    EXPECT_TRUE(client.isLoading());
    EXPECT_EQ(view.status, QStringLiteral("ページ3更新中 1/10"));
    client.releaseAll();
    EXPECT_TRUE(centreIs(view.column[9].picture, Colour));
    EXPECT_FALSE(client.isLoading());
    EXPECT_TRUE(view.status.isEmpty());
}

// A new search, a stop, or the settings applied (a new search too) drop what is fetched ahead:
// its transfers end, and what comes next is asked for as it is then.
TEST_F(PrefetchTest, ANewSearchAStopOrNewSettingsDropIt) {
    client.holdThumbnails = true;
    const struct {
        const char* name;
        std::function<void()> drop;
        // The request that follows: ahead of the new search, or for the next page asked for.
        QString next;
    } cases[] = {
        {"a new search", [&] { client.search(QStringLiteral("犬")); },
         QStringLiteral("http://svc.test/files/sorvel/api_yahoo.php?&query=%E7%8A%AC&results=20"
                        "&start=21&adult_ok=0&site=&uniqueid=&ver=3.2")},
        {"stop", [&] { client.stop(); }, pageUrl(21)},
        {"new settings",
         [&] {
             client.settings.resultsPerPage = 10;
             client.search(QStringLiteral("猫"));
         },
         pageUrl(11, 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client.settings.resultsPerPage = 20;
        client.search(QStringLiteral("猫"));
        client.releaseAll();
        ASSERT_TRUE(client.hasPageAhead());
        ASSERT_EQ(client.held.size(), 20);
        const int cancellations = client.cancellations;
        c.drop();
        EXPECT_EQ(client.cancellations, cancellations + 1);
        EXPECT_TRUE(client.held.isEmpty() ||
                    std::get<2>(client.held.front()) != QStringLiteral("http://t/21.jpg"));
        client.releaseAll();
        if (!client.hasPageAhead())
            client.showNextPage();
        EXPECT_EQ(client.requests.back(), c.next);
        client.releaseAll();
    }
}

// Turned off, nothing is fetched ahead; a prefetched answer grown old is fetched again.
TEST_F(PrefetchTest, OffOrOldMeansAskingAgain) {
    client.settings.prefetch = false;
    client.search(QStringLiteral("猫"));
    EXPECT_FALSE(client.hasPageAhead());
    EXPECT_EQ(client.requests.size(), 1);

    client.settings.prefetch = true;
    client.prefetchLifetime = std::chrono::milliseconds(0);
    client.search(QStringLiteral("猫"));
    ASSERT_TRUE(client.isPageAheadReady());
    client.showNextPage();
    EXPECT_EQ(client.requests.mid(1),
              (QStringList{pageUrl(1), pageUrl(21), pageUrl(21), pageUrl(41, 10)}));
}

// What fails ahead is not reported then: the page is asked for again when it is wanted, and a
// failure is reported then.
TEST_F(PrefetchTest, AFailureAheadIsReportedOnlyWhenThePageIsAskedFor) {
    client.holdAnswers = true;
    client.search(QStringLiteral("猫"));
    client.releaseAnswer();
    ASSERT_TRUE(client.heldAnswer);
    client.failure = TransferFailure::NoConnection;
    client.releaseAnswer();
    EXPECT_FALSE(client.hasPageAhead());
    EXPECT_TRUE(messages.information.isEmpty());
    client.holdAnswers = false;
    client.failure.reset();
    client.showNextPage();
    EXPECT_EQ(client.requests.count(pageUrl(21)), 2);
    EXPECT_EQ(view.pageLabels, QStringLiteral("ページ 2/3"));

    client.answer = [](const QString& url) {
        return url.contains(QStringLiteral("&start=21&")) ? QByteArray("<html>oops</html>")
                                                          : fiftyResults(url);
    };
    client.search(QStringLiteral("猫"));
    EXPECT_FALSE(client.hasPageAhead());
    EXPECT_TRUE(messages.errors.isEmpty());
    client.showNextPage();
    EXPECT_EQ(messages.errors, QStringList{QStringLiteral("svc.test の応答を読み取れません.")});
    EXPECT_TRUE(messages.information.isEmpty());
}
