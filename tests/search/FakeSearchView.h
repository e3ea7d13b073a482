#pragma once

#include "search/SearchView.h"

#include <QImage>
#include <QStringList>

#include <array>

// A view that keeps what the search controller hands it, as data.
class FakeSearchView : public ISearchView {
public:
    // One slot of the result column.
    struct Slot {
        bool shown = false;
        SearchResult result;
        // The picture shown, or the stand-in.
        QImage picture;
        bool standIn = false;
        bool viewed = false;
    };

    int shownSlots() const {
        int shown = 0;
        for (const Slot& slot : column)
            shown += slot.shown ? 1 : 0;
        return shown;
    }
    // Whether the slot shows a picture of its own (not the stand-in).
    bool hasPicture(int index) const { return !column[index].picture.isNull(); }

    void setPagingEnabled(bool firstAndPrevious, bool nextAndLast) override {
        previousEnabled = firstAndPrevious;
        nextEnabled = nextAndLast;
    }
    void setStopEnabled(bool enabled) override { stopEnabled = enabled; }
    void clearResults() override {
        ++clears;
        for (Slot& slot : column)
            slot.shown = false;
    }
    void setResultRange(int slotCount) override { range = slotCount; }
    void showResult(int index, const SearchResult& result) override {
        column[index] = Slot{true, result, {}, false, false};
    }
    QSize pictureSize() const override { return {120, 90}; }
    void showPicture(int index, const QImage& picture) override {
        column[index].picture = picture;
        column[index].standIn = false;
    }
    void showStandIn(int index) override {
        column[index].picture = QImage();
        column[index].standIn = true;
    }
    void markViewed(int index) override { column[index].viewed = true; }
    void setResultCaption(const QString& text) override { caption = text; }
    void setPageLabels(const QString& text) override { pageLabels = text; }
    void setLoadStatus(const QString& text) override { status = text; }
    void addToHistory(const QString& keyword) override {
        history.removeAll(keyword);
        history.prepend(keyword);
    }
    void openPage(const QString& url, const QString& title) override {
        if (!url.isEmpty())
            opened << url;
        openedTitle = title;
    }

    std::array<Slot, SlotCount> column;
    bool previousEnabled = false;
    bool nextEnabled = false;
    bool stopEnabled = false;
    int clears = 0;
    int range = 0;
    QString caption;
    QString pageLabels = QStringLiteral("ページ 0/0");
    QString status;
    QStringList history;
    QStringList opened;
    QString openedTitle;
};
