#include "search/SearchController.h"

#include "net/HttpTransfer.h"
#include "net/ThumbnailDownloader.h"
#include "platform/AppDir.h"
#include "platform/Convert.h"
#include "platform/DesktopServices.h"
#include "platform/Exception.h"
#include "platform/Jpeg.h"
#include "platform/MessageService.h"
#include "search/AnswerExtraction.h"
#include "search/ResultText.h"
#include "search/SearchRequest.h"
#include "search/SearchView.h"

#include <QDir>
#include <QUrl>

#include <algorithm>

namespace {

const QString OfflineMessage = QStringLiteral("インターネットに接続されていません.");
const QString TimedOutMessage = QStringLiteral("%1 から時間内に応答がありません.");
const QString StatusMessage = QStringLiteral("%1 がエラー %2 を返しました.");
const QString CertificateMessage = QStringLiteral("%1 の証明書を確認できません (%2).");
const QString TlsMessage = QStringLiteral("%1 と安全な接続ができません (%2).");
const QString ProxyMessage = QStringLiteral("プロキシ %1 を経由して接続できません (%2).");
const QString ProxySettingMessage = QStringLiteral("環境変数 %1 のプロキシ設定を使えません (%2).");
const QString UnreadableMessage = QStringLiteral("%1 の応答を読み取れません.");
const QString UnusableMessage = QStringLiteral("%1 の応答を使えません (%2).");
const QString TruncatedMessage = QStringLiteral("%1 の応答が途中で切れました.");
const QString StoppedStatus = QStringLiteral("中止しました");

} // namespace

SearchController::SearchController(ISearchView& view, const ServiceHost& serviceHost,
                                   QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_serviceHost(serviceHost)
    , m_transfer(new HttpTransfer(this))
    , m_pictures(new ThumbnailDownloader(this)) {
    setNetworkPolicy(NetworkPolicy::fromEnvironment());
    m_pictures->setCacheDirectory(QDir(cacheDir()).filePath(QStringLiteral("thumbnails")));
    connect(m_transfer, &HttpTransfer::finished, this,
            [this](const TransferResult& result) { answerFetched(result); });
    connect(m_pictures, &ThumbnailDownloader::finished, this,
            [this](int id, const TransferResult& result) {
                const auto slot = m_pictureSlots.constFind(id);
                if (slot == m_pictureSlots.constEnd())
                    return;
                const auto [group, index] = *slot;
                m_pictureSlots.erase(slot);
                pictureFetched(group, index, result);
            });
}

SearchController::~SearchController() = default;

void SearchController::setNetworkPolicy(const NetworkPolicy& policy) {
    m_policy = policy;
    m_transfer->setPolicy(policy);
    m_pictures->setPolicy(policy);
}

void SearchController::setThumbnailCacheDirectory(const QString& path) {
    m_pictures->setCacheDirectory(path);
}

QString SearchController::thumbnailCacheDirectory() const {
    return m_pictures->cacheDirectory();
}

QStringList SearchController::answerLines() const {
    return splitAnswerLines(answerText);
}

QByteArray SearchController::requestTarget(int page) const {
    return searchTarget(m_query, paging, settings, page);
}

bool SearchController::isLoading() const {
    return m_shown.phase == Phase::Answer || m_shown.phase == Phase::Pictures;
}

// --- the network --------------------------------------------------------------------------------

void SearchController::fetchAnswer(const QByteArray& target) {
    m_transfer->get(m_serviceHost, target, m_policy.answer);
}

void SearchController::cancelAnswer() {
    m_transfer->abort();
}

void SearchController::fetchPicture(int group, int index, const QString& url) {
    m_pictureSlots.insert(m_pictures->fetch(QUrl(url), group), {group, index});
}

void SearchController::cancelPictures(int group) {
    m_pictures->cancelGroup(group);
    m_pictureSlots.removeIf([group](const auto& slot) { return slot.value().first == group; });
}

// --- commands -----------------------------------------------------------------------------------

void SearchController::search(const QString& keyword) {
    if (keyword.isEmpty())
        return;
    m_keyword = keyword;
    m_query = encodeKeyword(keyword);
    paging.currentPage = 1;
    paging.pageCount = 0;
    loadResultPage(1);
}

void SearchController::loadResultPage(int page) {
    if (m_closed)
        return;
    // The pictures of the page on show stop coming; the next page need not wait for them.
    endPictures();
    m_aheadStopped = false;
    const QByteArray target = requestTarget(page);
    const bool aheadFresh =
        m_ahead.phase == Phase::Answer ||
        (m_ahead.phase != Phase::None && m_ahead.answered.isValid() &&
         std::chrono::milliseconds(m_ahead.answered.elapsed()) < prefetchLifetime);
    if (m_ahead.group != 0 && m_ahead.target == target && aheadFresh) {
        showPageAhead();
        return;
    }
    dropAhead();
    startLoad(page, target);
}

void SearchController::startLoad(int page, const QByteArray& target) {
    m_shown = Load();
    m_shown.group = ++m_lastGroup;
    m_shown.page = page;
    m_shown.target = target;
    m_shown.phase = Phase::Answer;
    m_view.setPagingEnabled(false, false);
    m_view.setStopEnabled(true);
    m_answerFor = AnswerFor::Shown;
    fetchAnswer(target);
}

void SearchController::showFirstPage() {
    if (paging.currentPage > 1) {
        paging.currentPage = 1;
        loadResultPage(paging.currentPage);
    }
}

void SearchController::showPreviousPage() {
    if (paging.currentPage > 1) {
        --paging.currentPage;
        loadResultPage(paging.currentPage);
    }
}

void SearchController::showNextPage() {
    if (paging.currentPage < paging.pageCount) {
        ++paging.currentPage;
        loadResultPage(paging.currentPage);
    }
}

void SearchController::showLastPage() {
    if (paging.currentPage < paging.pageCount) {
        paging.currentPage = paging.pageCount;
        loadResultPage(paging.currentPage);
    }
}

void SearchController::openResult(int index) {
    if (index < 0 || index >= results.size() || index >= ISearchView::SlotCount)
        return;
    const SearchResult& result = results[index];
    m_view.openPage(isWebAddress(result.pageUrl) ? result.pageUrl : QString(), result.title);
    m_view.markViewed(index);
}

void SearchController::stop() {
    dropAhead();
    m_aheadStopped = true;
    if (m_shown.phase == Phase::Answer) {
        cancelAnswer();
        m_answerFor = AnswerFor::Nobody;
        m_shown.phase = Phase::None;
        m_view.setStopEnabled(false);
        m_view.setLoadStatus(StoppedStatus);
    } else if (m_shown.phase == Phase::Pictures) {
        endPictures();
        m_view.setLoadStatus(StoppedStatus);
    }
}

void SearchController::stopLoading() {
    m_closed = true;
    if (m_answerFor != AnswerFor::Nobody)
        cancelAnswer();
    m_answerFor = AnswerFor::Nobody;
    for (Load* load : {&m_shown, &m_ahead}) {
        if (load->group != 0)
            cancelPictures(load->group);
        *load = Load();
    }
}

// --- the answer ---------------------------------------------------------------------------------

void SearchController::answerFetched(const TransferResult& result) {
    const AnswerFor owner = std::exchange(m_answerFor, AnswerFor::Nobody);
    if (owner == AnswerFor::Shown)
        takeShownAnswer(result);
    else if (owner == AnswerFor::Ahead)
        takeAheadAnswer(result);
}

SearchController::Page SearchController::readPage(const QByteArray& body) {
    Page page;
    page.answerText = normalizeAnswer(body);
    const int total = parseInt(extractTotal(page.answerText));
    page.capped = total > MaxTotalResults;
    page.total = page.capped ? MaxTotalResults : total;
    if (page.total >= 1)
        page.results = extractResults(page.answerText);
    return page;
}

void SearchController::takeShownAnswer(const TransferResult& result) {
    if (!result.succeeded()) {
        m_shown.phase = Phase::None;
        m_view.setStopEnabled(false);
        messageService().showInformation(failureMessage(result));
        return;
    }
    // The column is cleared for the new page; an answer that cannot be read ends the load with
    // its message, and the user may search again.
    m_view.clearResults();
    try {
        m_shown.content = readPage(result.data);
    } catch (const ConversionError&) {
        m_shown.phase = Phase::None;
        m_view.setStopEnabled(false);
        showApplicationError(UnreadableMessage.arg(answerHost(result)));
        return;
    }
    m_shown.answered.start();
    showPage();
}

QString SearchController::answerHost(const TransferResult& result) const {
    return result.server.isEmpty() ? m_serviceHost.authority() : QString::fromLatin1(result.server);
}

// A failure the transfer names gets its own message; any other keeps the message for no
// connection.
QString SearchController::failureMessage(const TransferResult& result) const {
    switch (result.failure) {
    case TransferFailure::HttpStatus:
        return StatusMessage.arg(answerHost(result)).arg(result.httpStatus);
    case TransferFailure::TimedOut:
        return TimedOutMessage.arg(answerHost(result));
    case TransferFailure::Certificate:
        return CertificateMessage.arg(answerHost(result), result.errorText);
    case TransferFailure::Tls:
        return TlsMessage.arg(answerHost(result), result.errorText);
    case TransferFailure::Proxy:
        return ProxyMessage.arg(QString::fromLatin1(result.proxy), result.errorText);
    case TransferFailure::ProxySetting:
        return ProxySettingMessage.arg(QString::fromLatin1(result.proxy), result.errorText);
    case TransferFailure::Protocol:
        return UnreadableMessage.arg(answerHost(result));
    case TransferFailure::Unusable:
        return UnusableMessage.arg(answerHost(result), result.errorText);
    case TransferFailure::Truncated:
        return TruncatedMessage.arg(answerHost(result));
    case TransferFailure::None:
    case TransferFailure::NoConnection:
    case TransferFailure::Canceled:
    case TransferFailure::Other:
        break;
    }
    return OfflineMessage;
}

// --- the page on show ---------------------------------------------------------------------------

void SearchController::showPage() {
    const Page& page = m_shown.content;
    answerText = page.answerText;
    totalCapped = page.capped;
    paging.totalResults = page.total;
    m_view.setResultCaption(resultCaption(m_keyword, page.total, page.capped));
    if (page.total < 1) {
        m_shown.phase = Phase::Done;
        m_view.setStopEnabled(false);
        m_view.setPageLabels(QStringLiteral("ページ 0/0"));
        return;
    }
    const int perPage = settings.resultsPerPage;
    paging.pageCount = (page.total + perPage - 1) / perPage;
    m_view.setPageLabels(
        QStringLiteral("ページ %1/%2").arg(paging.currentPage).arg(paging.pageCount));
    results = page.results;
    showResults();
}

// The page is laid out at once; the pictures follow as they come.
void SearchController::showResults() {
    // There are twenty slots: rows beyond them are not shown.
    const int rows = static_cast<int>(std::min<qsizetype>(results.size(), ISearchView::SlotCount));
    for (int n = 0; n < rows; ++n)
        m_view.showResult(n, results[n]);
    m_view.setPagingEnabled(paging.currentPage > 1, paging.pageCount > paging.currentPage);
    m_view.setResultRange(paging.currentPage > paging.pageCount ? rows : settings.resultsPerPage);
    m_view.addToHistory(m_keyword);

    if (m_shown.phase == Phase::Answer) {
        startPictures(m_shown, rows);
        return;
    }
    // A page fetched ahead: the pictures that came are shown now, the others as they come.
    const int group = m_shown.group;
    m_shown.phase = Phase::Pictures;
    showProgress();
    for (int index = 0; index < m_shown.held.size(); ++index) {
        if (std::optional<QByteArray> picture = std::exchange(m_shown.held[index], std::nullopt))
            showPicture(index, *picture);
    }
    if (group == m_shown.group && m_shown.phase == Phase::Pictures &&
        m_shown.picturesIn == m_shown.pictureIn.size())
        finishPictures();
}

void SearchController::startPictures(Load& load, int count) {
    load.phase = Phase::Pictures;
    load.pictureIn = QList<bool>(count, false);
    load.held = QList<std::optional<QByteArray>>(count);
    load.picturesIn = 0;
    const int group = load.group;
    const bool shown = &load == &m_shown;
    if (shown)
        showProgress();
    // A picture may come at once, and its arrival may end the load or start another.
    for (int n = 0; n < count && load.group == group && load.phase == Phase::Pictures; ++n)
        fetchPicture(group, n, load.content.results[n].thumbnailUrl);
    if (load.group != group || load.phase != Phase::Pictures || load.picturesIn != count)
        return;
    if (shown)
        finishPictures();
    else
        load.phase = Phase::Done;
}

void SearchController::pictureFetched(int group, int index, const TransferResult& result) {
    Load& load = group == m_shown.group ? m_shown : m_ahead;
    if (group == 0 || load.group != group || load.phase != Phase::Pictures || index < 0 ||
        index >= load.pictureIn.size() || load.pictureIn[index])
        return;
    const QByteArray data = result.succeeded() ? result.data : QByteArray();
    load.pictureIn[index] = true;
    ++load.picturesIn;
    const bool complete = load.picturesIn == load.pictureIn.size();
    if (&load == &m_ahead) {
        load.held[index] = data;
        if (complete)
            load.phase = Phase::Done;
        return;
    }
    showPicture(index, data);
    if (complete)
        finishPictures();
    else
        showProgress();
}

void SearchController::showProgress() {
    m_view.setLoadStatus(QStringLiteral("ページ%1更新中 %2/%3")
                             .arg(paging.currentPage)
                             .arg(m_shown.picturesIn)
                             .arg(m_shown.pictureIn.size()));
}

// Decoded at the size the slot shows, whatever size the picture declares; what cannot be shown
// is replaced by the stand-in picture.
void SearchController::showPicture(int index, const QByteArray& data) {
    try {
        m_view.showPicture(index, loadJpeg(data, m_view.pictureSize()));
    } catch (const Exception&) {
        m_view.showStandIn(index);
    }
}

void SearchController::finishPictures() {
    m_shown.phase = Phase::Done;
    m_view.setStopEnabled(false);
    m_view.setLoadStatus(QString());
    fetchAhead();
}

void SearchController::endPictures() {
    if (m_shown.phase != Phase::Pictures)
        return;
    m_shown.phase = Phase::Done;
    cancelPictures(m_shown.group);
    for (int index = 0; index < m_shown.pictureIn.size(); ++index) {
        if (!m_shown.pictureIn[index])
            m_view.showStandIn(index);
    }
    m_view.setStopEnabled(false);
}

// --- the page ahead -----------------------------------------------------------------------------

void SearchController::fetchAhead() {
    if (!settings.prefetch || m_closed || m_aheadStopped || m_ahead.group != 0 ||
        m_answerFor != AnswerFor::Nobody || paging.currentPage >= paging.pageCount)
        return;
    const int page = paging.currentPage + 1;
    m_ahead.group = ++m_lastGroup;
    m_ahead.page = page;
    m_ahead.target = requestTarget(page);
    m_ahead.phase = Phase::Answer;
    m_answerFor = AnswerFor::Ahead;
    fetchAnswer(m_ahead.target);
}

// What goes wrong ahead is not reported: the page is fetched again when it is asked for, and
// says so then.
void SearchController::takeAheadAnswer(const TransferResult& result) {
    try {
        if (!result.succeeded())
            throw Exception(result.errorText);
        m_ahead.content = readPage(result.data);
    } catch (const Exception&) {
        dropAhead();
        return;
    }
    m_ahead.answered.start();
    const int rows = m_ahead.content.total < 1
                         ? 0
                         : static_cast<int>(std::min<qsizetype>(m_ahead.content.results.size(),
                                                                ISearchView::SlotCount));
    startPictures(m_ahead, rows);
}

void SearchController::dropAhead() {
    if (m_ahead.group == 0)
        return;
    if (m_answerFor == AnswerFor::Ahead) {
        cancelAnswer();
        m_answerFor = AnswerFor::Nobody;
    }
    cancelPictures(m_ahead.group);
    m_ahead = Load();
}

void SearchController::showPageAhead() {
    m_shown = std::exchange(m_ahead, Load());
    m_view.setPagingEnabled(false, false);
    m_view.setStopEnabled(true);
    if (m_answerFor == AnswerFor::Ahead) {
        // Its answer is still on its way: it comes as the page's own.
        m_answerFor = AnswerFor::Shown;
        return;
    }
    m_view.clearResults();
    showPage();
}
