#pragma once

#include "search/SearchTypes.h"

#include <QImage>
#include <QSize>
#include <QString>

// What the search controller shows, as the main window's result column and commands take it.
// It hands over data only: the view decides how a result, a picture or a text looks. The main
// window implements it; tests fake it.
class ISearchView {
public:
    // The slots of the result column.
    static constexpr int SlotCount = 20;

    virtual ~ISearchView() = default;

    // The paging commands (first and previous page, next and last page), and the stop command.
    virtual void setPagingEnabled(bool firstAndPrevious, bool nextAndLast) = 0;
    virtual void setStopEnabled(bool enabled) = 0;

    // Every slot hidden, the column scrolled to the top.
    virtual void clearResults() = 0;
    // How many slots the column scrolls over.
    virtual void setResultRange(int slotCount) = 0;
    // Shows the result in the slot at index (0 to SlotCount - 1), without a picture yet and not
    // marked as viewed.
    virtual void showResult(int index, const SearchResult& result) = 0;
    // The size, in device pixels, at which a slot shows its picture.
    virtual QSize pictureSize() const = 0;
    virtual void showPicture(int index, const QImage& picture) = 0;
    // The picture that stands in for a thumbnail that cannot be shown.
    virtual void showStandIn(int index) = 0;
    // Marks the result as viewed (its check box ticked, where its site allows it).
    virtual void markViewed(int index) = 0;

    // The text after the window's own caption (" -「猫」の動画検索結果 95件").
    virtual void setResultCaption(const QString& text) = 0;
    // The page labels of both navigation bars ("ページ 1/5").
    virtual void setPageLabels(const QString& text) = 0;
    // How the page load is going ("ページ1更新中 3/20", "中止しました"); empty once it is done.
    virtual void setLoadStatus(const QString& text) = 0;
    // A keyword whose results are shown goes to the top of the keyword history.
    virtual void addToHistory(const QString& keyword) = 0;
    // Opens a result's page in the browser pane (url: empty for one that is no web page, which
    // is not opened) and keeps its title for the page's commands.
    virtual void openPage(const QString& url, const QString& title) = 0;
};
