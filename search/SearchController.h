#pragma once

#include "net/NetworkPolicy.h"
#include "net/ServiceHost.h"
#include "net/TransferResult.h"
#include "search/SearchTypes.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class HttpTransfer;
class ISearchView;
class ThumbnailDownloader;

// The video search: a search for a keyword, the loads of its result pages, the paging commands,
// opening a result and the stop command. It knows no widget: it hands the view data
// (ISearchView) and owns its network clients, the answer's HttpTransfer and the pictures'
// ThumbnailDownloader, which follow one NetworkPolicy.
//
// Nothing here waits. A page load asks for the answer and returns; when the answer has come the
// page is laid out at once and its pictures follow, each into its slot as it comes, while the
// user may search again, page or open a result. Once a page and all its pictures are shown, the
// next page's answer and pictures are fetched ahead (one page), so that paging on shows it
// without waiting; a new search, a stop, a close, or a prefetched answer grown old drops it.
class SearchController : public QObject {
    Q_OBJECT
public:
    // How long a prefetched answer may be shown as it came; an older one is fetched again.
    static constexpr std::chrono::minutes PrefetchLifetime{5};

    SearchController(ISearchView& view, const ServiceHost& serviceHost, QObject* parent = nullptr);
    ~SearchController() override;
    Q_DISABLE_COPY_MOVE(SearchController)

    SearchSettings settings;
    PagingState paging;
    std::chrono::milliseconds prefetchLifetime = PrefetchLifetime;

    // The last answer shown: normalised, whether its total was cut to 900, and its rows (kept by
    // an answer without results).
    QByteArray answerText;
    bool totalCapped = false;
    SearchResults results;
    // answerText split into lines.
    QStringList answerLines() const;

    // The keyword of the last search, as it was typed.
    const QString& keyword() const { return m_keyword; }

    // A new search for the keyword, from page 1. An empty keyword asks for nothing.
    void search(const QString& keyword);
    // Loads a page of the last search (page equals paging.currentPage); the page on its way or
    // still taking pictures is dropped first.
    void loadResultPage(int page);
    // The paging commands: first, previous, next and last page. Each loads only while its
    // condition holds.
    void showFirstPage();
    void showPreviousPage();
    void showNextPage();
    void showLastPage();

    // Opens the result at index (0 to SlotCount - 1): its page in the browser pane when it is a
    // web page, its title kept for the pane's commands; it is marked as viewed.
    void openResult(int index);

    // The stop command: ends the running load at once. The answer still awaited is dropped, so
    // are the pictures still coming (their slots show the stand-in picture), and nothing is
    // fetched ahead for the page on show; the status says the load was stopped. Does nothing
    // while no load runs.
    void stop();
    // Ends loading for good, as the window closes: every transfer is dropped without a word, and
    // nothing starts any more.
    void stopLoading();
    // Whether a page is on its way: its answer or some of its pictures are still to come.
    bool isLoading() const;
    // Whether the next page is being fetched ahead or is held ready.
    bool hasPageAhead() const { return m_ahead.group != 0; }
    // Whether the page ahead has its answer and all its pictures.
    bool isPageAheadReady() const { return m_ahead.phase == Phase::Done; }

    void setNetworkPolicy(const NetworkPolicy& policy);
    const NetworkPolicy& networkPolicy() const { return m_policy; }
    // The thumbnails' disk cache: in the user's cache folder unless another is given (an empty
    // path: none).
    void setThumbnailCacheDirectory(const QString& path);
    QString thumbnailCacheDirectory() const;

    // The request target of a page of the last search.
    QByteArray requestTarget(int page) const;

protected:
    // The network; tests put a script in its place. fetchAnswer() starts the transfer of an
    // answer, whose end goes to answerFetched() (never during the call for the real one; a
    // script may call it at once); one runs at a time, and a new one replaces it.
    virtual void fetchAnswer(const QByteArray& target);
    virtual void cancelAnswer();
    void answerFetched(const TransferResult& result);
    // Starts the download of the picture of the slot at index of a page's group; its end goes
    // to pictureFetched() (a script may call it at once).
    virtual void fetchPicture(int group, int index, const QString& url);
    virtual void cancelPictures(int group);
    void pictureFetched(int group, int index, const TransferResult& result);

private:
    enum class Phase { None, Answer, Pictures, Done };

    // A page as its answer reads.
    struct Page {
        QByteArray answerText;
        int total = 0;
        bool capped = false;
        SearchResults results;
    };

    // A page on its way: the one on show, or the one fetched ahead.
    struct Load {
        // Its pictures' group; 0 for none.
        int group = 0;
        int page = 0;
        QByteArray target;
        Phase phase = Phase::None;
        Page content;
        QElapsedTimer answered;
        // Whether each slot's picture is in (shown, or held until the page is shown), and the
        // pictures held.
        QList<bool> pictureIn;
        int picturesIn = 0;
        QList<std::optional<QByteArray>> held;
    };

    enum class AnswerFor { Nobody, Shown, Ahead };

    // Reads an answer; raises ConversionError when its total cannot be read.
    static Page readPage(const QByteArray& body);
    void startLoad(int page, const QByteArray& target);
    void takeShownAnswer(const TransferResult& result);
    void takeAheadAnswer(const TransferResult& result);
    // What a failed answer tells the user.
    QString failureMessage(const TransferResult& result) const;
    QString answerHost(const TransferResult& result) const;
    // Lays out the page of m_shown and starts its pictures.
    void showPage();
    void showResults();
    void startPictures(Load& load, int count);
    void showPicture(int index, const QByteArray& data);
    void showProgress();
    // The last picture of the page on show is in: the load is over.
    void finishPictures();
    // Ends the pictures of the page on show still coming: their slots show the stand-in.
    void endPictures();
    // Fetches the next page ahead when there is one and nothing else is under way.
    void fetchAhead();
    void dropAhead();
    // Makes the page fetched ahead the one on show.
    void showPageAhead();

    ISearchView& m_view;
    ServiceHost m_serviceHost;
    NetworkPolicy m_policy;
    HttpTransfer* m_transfer;
    ThumbnailDownloader* m_pictures;
    // The group and slot of each download of m_pictures.
    QHash<int, std::pair<int, int>> m_pictureSlots;

    QString m_keyword;
    QByteArray m_query;
    Load m_shown;
    Load m_ahead;
    AnswerFor m_answerFor = AnswerFor::Nobody;
    int m_lastGroup = 0;
    // Set by stop(): nothing is fetched ahead of the page on show.
    bool m_aheadStopped = false;
    // Set by stopLoading().
    bool m_closed = false;
};
