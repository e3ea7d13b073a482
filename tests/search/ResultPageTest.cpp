#include "CannedSearchController.h"
#include "FakeSearchView.h"
#include "SearchTestUtil.h"
#include "TestUtil.h"

#include "search/ResultText.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

const QColor ThumbnailColour(200, 20, 20);

// A service that reports `total` and answers every page with the rows it holds: full pages,
// and the remainder on the last.
QByteArray serviceAnswer(const QString& url, int total, int rowsOverride = -1) {
    const QUrlQuery query(QUrl(url).query());
    const int count = query.queryItemValue(QStringLiteral("results")).toInt();
    const int start = query.queryItemValue(QStringLiteral("start")).toInt();
    const int rows =
        rowsOverride >= 0 ? rowsOverride : std::max(0, std::min(count, total - start + 1));
    QByteArray blocks;
    for (int i = 0; i < rows; ++i) {
        const QByteArray n = QByteArray::number(start + i);
        blocks += resultBlock("T" + n, "125", "Youtube", "http://r/" + n, "http://t/" + n + ".jpg");
    }
    return answerOf(total, blocks);
}

class ResultPageTest : public ::testing::Test {
protected:
    ResultPageTest() { client.settings.resultsPerPage = 20; }

    // Searches for 猫 with a service that reports `total` results.
    void searchWithTotal(int total, int rowsOverride = -1) {
        client.answer = [total, rowsOverride](const QString& url) {
            return serviceAnswer(url, total, rowsOverride);
        };
        client.search(QStringLiteral("猫"));
    }

    void Page(int page) {
        client.paging.currentPage = page;
        client.loadResultPage(page);
    }

    const FakeSearchView::Slot& slot(int index) const { return view.column[index]; }

    // Three result blocks whose pictures wait until the test releases them.
    QByteArray threeResultsWithHeldPictures() {
        client.holdThumbnails = true;
        QByteArray blocks;
        for (int i = 0; i < 3; ++i) {
            const QByteArray thumbnail = "http://t/" + QByteArray::number(i) + ".jpg";
            blocks += resultBlock("t", "1", "Youtube", "http://r/", thumbnail);
            client.thumbnails[QString::fromLatin1(thumbnail)] = jpegOf(ThumbnailColour);
        }
        return blocks;
    }

    RecordedMessages messages;
    FakeSearchView view;
    CannedSearchController client{view};
};

} // namespace

TEST(SlotLabelTest, DurationAndSource) {
    const struct {
        const char* duration;
        const char* label;
    } cases[] = {
        {"125", "[Youtube]\n\n2分5秒\n\n"},
        {"59", "[Youtube]\n\n0分59秒\n\n"},
        {"3600", "[Youtube]\n\n60分0秒\n\n"},
        {"0", "[Youtube]\n\n?分?秒\n\n"},
        {"-5", "[Youtube]\n\n?分?秒\n\n"},
        {"", "情報なし"},
        {"abc", "情報なし"},
        {"12 ", "情報なし"},
    };
    for (const auto& c : cases) {
        const SearchResult row{"t", QString::fromUtf8(c.duration), "Youtube", "", ""};
        EXPECT_EQ(slotLabelText(row), QString::fromUtf8(c.label)) << c.duration;
    }
}

TEST(SlotLabelTest, ASlotIsSpokenAsTitleSiteAndDuration) {
    const struct {
        const char* title;
        const char* duration;
        const char* source;
        const char* spoken;
    } cases[] = {
        {"猫", "125", "Youtube", "猫、Youtube、2分5秒"},
        {"猫", "0", "ニコニコ動画", "猫、ニコニコ動画、?分?秒"},
        {"猫", "abc", "Youtube", "猫、Youtube、情報なし"},
        {"猫", "59", "", "猫、0分59秒"},
    };
    for (const auto& c : cases) {
        const SearchResult row{QString::fromUtf8(c.title), QString::fromUtf8(c.duration),
                               QString::fromUtf8(c.source), "", ""};
        EXPECT_EQ(slotSpokenText(row), QString::fromUtf8(c.spoken)) << c.duration;
    }
}

TEST(SlotLabelTest, OnlyFourSitesMarkAResultAsViewed) {
    for (const char* site : {"Youtube", "metacafe", "Yahoo! Video", "ニコニコ動画"})
        EXPECT_TRUE(isMarkableSite(QString::fromUtf8(site))) << site;
    for (const char* site : {"YouTube", "Youtube ", "youtube", "Metacafe", "ニコニコ", ""})
        EXPECT_FALSE(isMarkableSite(QString::fromUtf8(site))) << site;
}

TEST_F(ResultPageTest, FirstPageOfACappedTotal) {
    searchWithTotal(1234);
    EXPECT_EQ(view.caption, QStringLiteral(" -「猫」の動画検索結果 900件以上"));
    EXPECT_EQ(view.pageLabels, QStringLiteral("ページ 1/45"));
    EXPECT_EQ(view.shownSlots(), 20);
    EXPECT_EQ(slot(19).result.title, QStringLiteral("T20"));
    EXPECT_FALSE(view.previousEnabled);
    EXPECT_TRUE(view.nextEnabled);
    EXPECT_EQ(view.range, 20);
    EXPECT_TRUE(view.status.isEmpty());
    EXPECT_EQ(view.history, QStringList{QStringLiteral("猫")});
}

TEST_F(ResultPageTest, LastPageShowsTheRemainder) {
    searchWithTotal(95);
    QStringList progress;
    client.duringThumbnail = [&] { progress << view.status; };
    Page(5);
    EXPECT_TRUE(client.requests.back().contains(QStringLiteral("&results=15&start=81&")));
    EXPECT_EQ(view.pageLabels, QStringLiteral("ページ 5/5"));
    EXPECT_EQ(view.shownSlots(), 15);
    EXPECT_EQ(view.range, 20);
    EXPECT_TRUE(view.previousEnabled);
    EXPECT_FALSE(view.nextEnabled);
    // The count is of the pictures in place; each came at once here.
    ASSERT_EQ(progress.size(), 15);
    EXPECT_EQ(progress.front(), QStringLiteral("ページ5更新中 0/15"));
    EXPECT_EQ(progress.back(), QStringLiteral("ページ5更新中 14/15"));
    EXPECT_TRUE(view.status.isEmpty());
    EXPECT_FALSE(client.isLoading());
}

TEST_F(ResultPageTest, PageCountsAndScrollRanges) {
    const struct {
        int perPage;
        int total;
        int rows; // -1: what the service would send
        int shown;
        int range;
        bool next;
    } cases[] = {
        {20, 20, -1, 20, 20, false},
        {5, 100, 8, 8, 5, true},     // more rows than asked for: all shown
        {20, 500, 25, 20, 20, true}, // rows beyond the twentieth are not shown
        {10, 7, -1, 7, 10, false},
    };
    for (const auto& c : cases) {
        client.settings.resultsPerPage = c.perPage;
        searchWithTotal(c.total, c.rows);
        EXPECT_EQ(view.shownSlots(), c.shown) << c.total;
        EXPECT_EQ(view.range, c.range) << c.total;
        EXPECT_EQ(view.nextEnabled, c.next) << c.total;
    }
}

TEST_F(ResultPageTest, FewerPagesThanAskedForCutsTheRange) {
    searchWithTotal(900);
    client.paging.pageCount = 45;
    client.answer = [](const QString& url) { return serviceAnswer(url, 860, 7); };
    Page(45);
    EXPECT_EQ(view.pageLabels, QStringLiteral("ページ 45/43"));
    EXPECT_EQ(view.shownSlots(), 7);
    EXPECT_EQ(view.range, 7);
    EXPECT_FALSE(view.nextEnabled);
}

TEST_F(ResultPageTest, FewerResultsPerPageLeaveNoEarlierSlotVisible) {
    searchWithTotal(300);
    ASSERT_EQ(view.shownSlots(), 20);
    client.settings.resultsPerPage = 5;
    searchWithTotal(300);
    EXPECT_EQ(view.shownSlots(), 5);
}

// Each slot gets its row as the answer has it and the picture its thumbnail's address gives;
// what is no picture gets the stand-in.
TEST_F(ResultPageTest, SlotContents) {
    const QByteArray noisy = jpegOf(ThumbnailColour, 120, 90, true);
    client.answer = [](const QString&) {
        return answerOf(
            6, resultBlock("猫 &amp; 犬", "125", "ニコニコ動画", "http://r/1", "http://t/1.jpg") +
                   resultBlock("two", "", "YouTube", "http://r/2", "http://t/2.jpg") +
                   resultBlock("three", "59", "metacafe", "http://r/3", "") +
                   resultBlock("four", "1", "Youtube", "http://r/4", "http://t/4.jpg") +
                   resultBlock("five", "1", "Youtube", "http://r/5", "http://t/5.jpg") +
                   resultBlock("six", "1", "Youtube", "http://r/6", "http://t/6.jpg"));
    };
    client.thumbnails[QStringLiteral("http://t/1.jpg")] = jpegOf(ThumbnailColour);
    client.thumbnails[QStringLiteral("http://t/2.jpg")] = "<html>404 Not Found</html>";
    client.thumbnails[QStringLiteral("http://t/4.jpg")] = noisy.left(noisy.size() * 4 / 5);
    client.thumbnails[QStringLiteral("http://t/5.jpg")] = "";
    // http://t/6.jpg is not there: its download fails.
    client.search(QStringLiteral("猫"));

    EXPECT_EQ(client.thumbnailRequests,
              (QStringList{"http://t/1.jpg", "http://t/2.jpg", "http://v/three", "http://t/4.jpg",
                           "http://t/5.jpg", "http://t/6.jpg"}));
    EXPECT_EQ(slot(0).result,
              (SearchResult{"猫 & 犬", "125", "ニコニコ動画", "http://r/1", "http://t/1.jpg"}));
    EXPECT_TRUE(centreIs(slot(0).picture, ThumbnailColour));
    EXPECT_FALSE(slot(0).standIn);
    EXPECT_EQ(slot(1).result.duration, QString());
    // An error page, an empty Thumbnail element (the video's own Url stays the last one read),
    // a picture cut short, an empty one and a failed download are no pictures.
    for (int i = 1; i < 6; ++i)
        EXPECT_TRUE(slot(i).standIn && slot(i).picture.isNull()) << i;
    EXPECT_TRUE(messages.errors.isEmpty() && messages.information.isEmpty());
}

TEST_F(ResultPageTest, PagingCommandsRunOnlyWhenTheirConditionHolds) {
    searchWithTotal(50); // three pages at 20
    const auto requestsAfter = [&](void (SearchController::*command)()) {
        const qsizetype before = client.requests.size();
        (client.*command)();
        return client.requests.size() - before;
    };
    EXPECT_EQ(requestsAfter(&SearchController::showFirstPage), 0);
    EXPECT_EQ(requestsAfter(&SearchController::showPreviousPage), 0);
    EXPECT_EQ(requestsAfter(&SearchController::showNextPage), 1);
    EXPECT_EQ(client.paging.currentPage, 2);
    EXPECT_EQ(requestsAfter(&SearchController::showLastPage), 1);
    EXPECT_EQ(client.paging.currentPage, 3);
    EXPECT_TRUE(client.requests.back().contains(QStringLiteral("&results=10&start=41&")));
    EXPECT_EQ(requestsAfter(&SearchController::showNextPage), 0);
    EXPECT_EQ(requestsAfter(&SearchController::showLastPage), 0);
    EXPECT_EQ(requestsAfter(&SearchController::showPreviousPage), 1);
    EXPECT_EQ(client.paging.currentPage, 2);
    EXPECT_EQ(requestsAfter(&SearchController::showFirstPage), 1);
    EXPECT_EQ(client.paging.currentPage, 1);
}

// A page shows the keyword it was found with, in the caption and the history, whatever the
// keyword box holds meanwhile.
TEST_F(ResultPageTest, ThePagesOfASearchKeepItsKeyword) {
    searchWithTotal(50);
    client.showNextPage();
    EXPECT_TRUE(client.requests.back().contains(QStringLiteral("&query=%E7%8C%AB&")));
    EXPECT_EQ(view.caption, QStringLiteral(" -「猫」の動画検索結果 50件"));
    EXPECT_EQ(view.history, QStringList{QStringLiteral("猫")});
}

// Opening a result hands the view its page, when it is a web page, and its title, and marks it
// as viewed (the view knows which sites can show that).
TEST_F(ResultPageTest, OpeningAResultOpensOnlyWebPagesAndMarksIt) {
    client.answer = [](const QString&) {
        return answerOf(5, resultBlock("web", "1", "Youtube", "http://r/1", "") +
                               resultBlock("script", "1", "Youtube", "javascript:alert(1)", "") +
                               resultBlock("local", "1", "other site", "file:///etc/passwd", "") +
                               resultBlock("none", "1", "Youtube", "", "") +
                               resultBlock("secure", "1", "other site", "HTTPS://r/5", ""));
    };
    client.search(QStringLiteral("猫"));
    for (int index = 0; index < 5; ++index)
        client.openResult(index);
    client.openResult(0);
    client.openResult(5);
    client.openResult(-1);
    EXPECT_EQ(view.opened, (QStringList{"http://r/1", "HTTPS://r/5", "http://r/1"}));
    EXPECT_EQ(view.openedTitle, QStringLiteral("web"));
    for (int index = 0; index < 5; ++index)
        EXPECT_TRUE(slot(index).viewed) << index;
    EXPECT_FALSE(slot(5).viewed);
}

// The page is laid out before the pictures come: each fills its slot as it comes, in any order,
// and the count in the load's status is of the pictures in place.
TEST_F(ResultPageTest, ControlsComeBackBeforeThePicturesWhichFillTheirSlotsAsTheyCome) {
    const QByteArray blocks = threeResultsWithHeldPictures();
    client.answer = [blocks](const QString&) { return answerOf(3, blocks); };
    client.search(QStringLiteral("猫"));

    EXPECT_TRUE(client.isLoading());
    EXPECT_TRUE(view.stopEnabled);
    EXPECT_EQ(view.shownSlots(), 3);
    EXPECT_EQ(view.history, QStringList{QStringLiteral("猫")});
    EXPECT_EQ(view.status, QStringLiteral("ページ1更新中 0/3"));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(view.hasPicture(i) || slot(i).standIn) << i;

    client.release(2);
    EXPECT_TRUE(centreIs(slot(2).picture, ThumbnailColour));
    EXPECT_FALSE(view.hasPicture(0));
    EXPECT_EQ(view.status, QStringLiteral("ページ1更新中 1/3"));
    client.release(0);
    client.release(1);
    EXPECT_TRUE(centreIs(slot(0).picture, ThumbnailColour));
    EXPECT_TRUE(view.status.isEmpty());
    EXPECT_FALSE(view.stopEnabled);
    EXPECT_FALSE(client.isLoading());
}

// Stop ends the pictures still coming: the slots stay, the pictures that came stay, the others
// show the stand-in picture, and nothing that comes later changes them. A new search ends the
// pictures of the page before it in the same way.
TEST_F(ResultPageTest, StopAndANewSearchEndThePicturesStillComing) {
    const QByteArray blocks = threeResultsWithHeldPictures();
    client.answer = [blocks](const QString&) { return answerOf(3, blocks); };

    for (const bool byStop : {true, false}) {
        SCOPED_TRACE(byStop ? "stop" : "new search");
        client.search(QStringLiteral("猫"));
        client.release(1);
        const int cancellations = client.cancellations;
        if (byStop) {
            client.stop();
            EXPECT_EQ(view.status, QStringLiteral("中止しました"));
            EXPECT_FALSE(client.isLoading());
            EXPECT_FALSE(view.stopEnabled);
            EXPECT_EQ(view.shownSlots(), 3);
            EXPECT_TRUE(centreIs(slot(1).picture, ThumbnailColour));
            EXPECT_TRUE(slot(0).standIn);
            EXPECT_TRUE(slot(2).standIn);
        } else {
            client.answer = [](const QString&) { return answerOf(0, ""); };
            client.search(QStringLiteral("犬"));
            EXPECT_TRUE(client.requests.back().contains(QStringLiteral("&start=1&")));
            EXPECT_FALSE(client.isLoading());
        }
        EXPECT_EQ(client.cancellations, cancellations + 1);
        EXPECT_TRUE(client.held.isEmpty());
        client.answer = [blocks](const QString&) { return answerOf(3, blocks); };
    }
    // Stop with nothing under way changes nothing.
    view.status = QStringLiteral("-");
    client.stop();
    EXPECT_EQ(view.status, QStringLiteral("-"));
}

// A search, a page or a stop while the answer is still on its way: the awaited answer is dropped
// at once and the new request goes out; a stop leaves the page shown before as it was.
TEST_F(ResultPageTest, AnswerStillOnItsWayIsDroppedForWhatComesNext) {
    searchWithTotal(50);
    client.holdAnswers = true;
    client.showNextPage();
    ASSERT_TRUE(client.heldAnswer);
    EXPECT_TRUE(client.isLoading());
    EXPECT_TRUE(view.stopEnabled);
    EXPECT_FALSE(view.nextEnabled || view.previousEnabled);

    client.search(QStringLiteral("犬"));
    EXPECT_TRUE(client.heldAnswer->contains(QStringLiteral("&query=%E7%8A%AC&")));
    client.stop();
    EXPECT_EQ(client.answerCancellations, 1);
    EXPECT_FALSE(client.heldAnswer);
    EXPECT_FALSE(client.isLoading());
    EXPECT_FALSE(view.stopEnabled);
    EXPECT_EQ(view.status, QStringLiteral("中止しました"));
    EXPECT_EQ(view.shownSlots(), 20);
    EXPECT_EQ(slot(0).result.title, QStringLiteral("T1"));
    EXPECT_TRUE(messages.information.isEmpty() && messages.errors.isEmpty());
}
