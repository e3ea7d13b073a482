#include "search/ResultText.h"

#include "platform/Convert.h"

#include <QStringList>

#include <algorithm>
#include <iterator>
#include <optional>

namespace {

// The duration in minutes and seconds; none when it is no integer.
std::optional<QString> durationText(const SearchResult& row) {
    const std::optional<int> seconds = tryParseInt(row.duration);
    if (!seconds)
        return std::nullopt;
    return *seconds >= 1 ? QStringLiteral("%1分%2秒").arg(*seconds / 60).arg(*seconds % 60)
                         : QStringLiteral("?分?秒");
}

} // namespace

QString slotLabelText(const SearchResult& row) {
    const std::optional<QString> duration = durationText(row);
    if (!duration)
        return QStringLiteral("情報なし");
    return QStringLiteral("[") + row.source + QStringLiteral("]\n\n") + *duration +
           QStringLiteral("\n\n");
}

QString slotSpokenText(const SearchResult& row) {
    QStringList parts{row.title};
    if (!row.source.isEmpty())
        parts << row.source;
    parts << durationText(row).value_or(QStringLiteral("情報なし"));
    return parts.join(QStringLiteral("、"));
}

bool isMarkableSite(const QString& source) {
    static const QString sites[] = {QStringLiteral("Youtube"), QStringLiteral("metacafe"),
                                    QStringLiteral("Yahoo! Video"), QStringLiteral("ニコニコ動画")};
    return std::find(std::begin(sites), std::end(sites), source) != std::end(sites);
}

QString resultCaption(const QString& keyword, int total, bool capped) {
    return QStringLiteral(" -「") + keyword + QStringLiteral("」の動画検索結果 ") +
           QString::number(total) + (capped ? QStringLiteral("件以上") : QStringLiteral("件"));
}
