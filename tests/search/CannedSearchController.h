#pragma once

#include "net/ServiceHost.h"
#include "search/SearchController.h"

#include <QMap>

#include <functional>
#include <optional>
#include <tuple>

// A search controller whose network is a script on the service host "svc.test": each answer's
// URL gets the body that `answer` returns for it (or fails as `failure` says), each thumbnail
// URL the bytes in `thumbnails` (none: the download fails). Both come at once unless they are
// held, as slow transfers would hold them, until the test releases them. Nothing is fetched
// ahead unless a test turns it on.
class CannedSearchController final : public SearchController {
public:
    explicit CannedSearchController(ISearchView& view)
        : SearchController(view, *ServiceHost::parse(QStringLiteral("svc.test"))) {
        settings.prefetch = false;
    }

    std::function<QByteArray(const QString& url)> answer;
    // How the answers fail, while it is set.
    std::optional<TransferFailure> failure;
    QMap<QString, QByteArray> thumbnails;
    // Every answer's URL asked for, and every thumbnail's.
    QStringList requests;
    QStringList thumbnailRequests;
    // Runs at each answer's and each thumbnail's request, while the load is under way.
    std::function<void()> duringAnswer;
    std::function<void()> duringThumbnail;
    // When set, the answers wait until releaseAnswer(), the pictures until release().
    bool holdAnswers = false;
    bool holdThumbnails = false;
    std::optional<QString> heldAnswer;
    // The pictures that wait: group, slot and URL, in the order asked for.
    QList<std::tuple<int, int, QString>> held;
    int answerCancellations = 0;
    int cancellations = 0;

    void releaseAnswer() {
        if (const std::optional<QString> url = std::exchange(heldAnswer, std::nullopt))
            deliverAnswer(*url);
    }

    // Hands over the picture of the slot at index of the page on show or ahead, if it waits.
    void release(int index) {
        for (qsizetype i = 0; i < held.size(); ++i) {
            if (std::get<1>(held[i]) == index) {
                const auto [group, slot, url] = held.takeAt(i);
                deliverPicture(group, slot, url);
                return;
            }
        }
    }
    // Hands over the pictures that wait now (not those asked for meanwhile).
    void releaseAll() {
        for (qsizetype waiting = held.size(); waiting > 0 && !held.isEmpty(); --waiting)
            release(std::get<1>(held.front()));
    }

protected:
    void fetchAnswer(const QByteArray& target) override {
        const QString url = QStringLiteral("http://svc.test") + QString::fromLatin1(target);
        requests << url;
        if (duringAnswer)
            duringAnswer();
        if (holdAnswers)
            heldAnswer = url;
        else
            deliverAnswer(url);
    }

    void cancelAnswer() override {
        ++answerCancellations;
        heldAnswer.reset();
    }

    void fetchPicture(int group, int index, const QString& url) override {
        thumbnailRequests << url;
        if (duringThumbnail)
            duringThumbnail();
        if (holdThumbnails)
            held.append({group, index, url});
        else
            deliverPicture(group, index, url);
    }

    void cancelPictures(int group) override {
        ++cancellations;
        held.removeIf([group](const auto& picture) { return std::get<0>(picture) == group; });
    }

private:
    void deliverAnswer(const QString& url) {
        TransferResult result;
        result.server = "svc.test";
        if (failure) {
            result.failure = *failure;
            result.errorText = QStringLiteral("canned failure");
            if (result.failure == TransferFailure::ProxySetting)
                result.proxy = "all_proxy";
            else if (result.failure == TransferFailure::Proxy)
                result.proxy = "proxy.test:3128";
        } else {
            result.httpStatus = 200;
            result.data = answer(url);
        }
        answerFetched(result);
    }

    void deliverPicture(int group, int index, const QString& url) {
        TransferResult result;
        if (thumbnails.contains(url))
            result.data = thumbnails.value(url);
        else
            result.failure = TransferFailure::HttpStatus;
        pictureFetched(group, index, result);
    }
};
