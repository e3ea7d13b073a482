#include "search/SearchRequest.h"

#include "net/UrlEncoder.h"

QString normalizeKeyword(const QString& text) {
    // One pass per character, in this order; no replacement yields a character of a later pass.
    static constexpr struct {
        char16_t from;
        char16_t to;
    } passes[] = {
        {u'\\', u'\uFFE5'}, {u'/', u'\uFF0F'}, {u':', u'\uFF1A'}, {u'*', u'\uFF0A'},
        {u'?', u'\uFF1F'},  {u'"', u'\u201D'}, {u'<', u'\uFF1C'}, {u'>', u'\uFF1E'},
        {u'|', u'\uFF5C'},  {u' ', u'\u3000'},
    };
    QString result = text;
    for (const auto& pass : passes)
        result.replace(QChar(pass.from), QChar(pass.to));
    return result;
}

QByteArray encodeKeyword(const QString& keyword) {
    return UrlEncoder::encodeBytes(normalizeKeyword(keyword).toUtf8());
}

QByteArray searchTarget(const QByteArray& encodedKeyword, const PagingState& paging,
                        const SearchSettings& settings, int page) {
    const int perPage = settings.resultsPerPage;
    const int start = (page - 1) * perPage + 1;
    int count = perPage;
    if (page == paging.pageCount && perPage != 0) {
        const int remainder = paging.totalResults % perPage;
        count = remainder == 0 ? perPage : remainder;
    }
    const QString query = QStringLiteral("&query=") + QString::fromLatin1(encodedKeyword) +
                          QStringLiteral("&results=") + QString::number(count) +
                          QStringLiteral("&start=") + QString::number(start) +
                          QStringLiteral("&adult_ok=") + settings.adultOk +
                          QStringLiteral("&site=") + settings.site + QStringLiteral("&uniqueid=") +
                          settings.uniqueId + QStringLiteral("&ver=") + settings.version;
    return SearchPath + requestLineBytes(query.toUtf8());
}
