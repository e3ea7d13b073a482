#include "net/CookieJar.h"

#include <QNetworkCookie>

#include <algorithm>
#include <optional>

namespace {

// Control characters make a cookie unusable: it is ignored rather than sent back.
bool hasControlCharacter(const QByteArray& text) {
    return std::any_of(text.begin(), text.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return (c < 0x20 && c != '\t') || c == 0x7F;
    });
}

// The expiry that the last usable Max-Age attribute sets (RFC 6265, 5.2.2): a whole number of
// seconds, none or below for at once. None when the line has no usable Max-Age; Max-Age wins over
// Expires (5.3, step 3), which QNetworkCookie leaves to the later attribute.
std::optional<QDateTime> maxAgeExpiry(const QByteArray& setCookie) {
    std::optional<QDateTime> expiry;
    const QList<QByteArray> attributes = setCookie.split(';');
    for (qsizetype i = 1; i < attributes.size(); ++i) {
        const QByteArray attribute = attributes[i].trimmed();
        const qsizetype equals = attribute.indexOf('=');
        if (equals < 0 || attribute.left(equals).trimmed().toLower() != "max-age")
            continue;
        const QByteArray value = attribute.mid(equals + 1).trimmed();
        const bool negative = value.startsWith('-');
        const QByteArray digits = negative ? value.mid(1) : value;
        if (digits.isEmpty() ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        bool fits = false;
        const qint64 seconds = digits.toLongLong(&fits);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        if (negative || (fits && seconds == 0))
            expiry = now.addSecs(-1);
        else
            // A number too large for the clock is as good as forever.
            expiry = fits && seconds < 100LL * 365 * 24 * 3600 ? now.addSecs(seconds)
                                                               : now.addYears(100);
    }
    return expiry;
}

} // namespace

QByteArray CookieJar::origin(const QByteArray& scheme, const QByteArray& host, int port) {
    return scheme.toLower() + "://" + host.toLower() + ':' + QByteArray::number(port);
}

void CookieJar::store(const QByteArray& origin, const QByteArray& setCookie) {
    // One Set-Cookie line sets one cookie; a line break would smuggle in more.
    if (setCookie.contains('\n'))
        return;
    const QList<QNetworkCookie> parsed = QNetworkCookie::parseCookies(setCookie);
    if (parsed.size() != 1)
        return;
    const QNetworkCookie& cookie = parsed.front();
    if (cookie.name().isEmpty() || cookie.name().size() + cookie.value().size() > MaxCookieSize ||
        hasControlCharacter(cookie.name()) || hasControlCharacter(cookie.value()) ||
        (cookie.isSecure() && !origin.startsWith("https://")))
        return;

    const auto same = std::find_if(m_cookies.begin(), m_cookies.end(), [&](const Cookie& c) {
        return c.origin == origin && c.name == cookie.name();
    });
    const QDateTime expires = maxAgeExpiry(setCookie).value_or(cookie.expirationDate());
    if (expires.isValid() && expires <= QDateTime::currentDateTimeUtc()) {
        // An expiry in the past deletes the cookie.
        if (same != m_cookies.end())
            m_cookies.erase(same);
        return;
    }
    if (same != m_cookies.end()) {
        same->value = cookie.value();
        same->expires = expires;
        return;
    }
    m_cookies.push_back({origin, cookie.name(), cookie.value(), expires});

    const auto ofOrigin = [&](const Cookie& c) { return c.origin == origin; };
    if (std::count_if(m_cookies.begin(), m_cookies.end(), ofOrigin) > MaxCookiesPerOrigin)
        m_cookies.erase(std::find_if(m_cookies.begin(), m_cookies.end(), ofOrigin));
    if (m_cookies.size() > MaxCookies)
        m_cookies.erase(m_cookies.begin());
}

QByteArray CookieJar::cookiesFor(const QByteArray& origin) {
    dropExpired();
    // The newest first, as long as the line stays within its bound; the oldest stay out.
    QList<const Cookie*> sent;
    qsizetype length = 0;
    for (auto it = m_cookies.rbegin(); it != m_cookies.rend(); ++it) {
        if (it->origin != origin)
            continue;
        const qsizetype more = (sent.isEmpty() ? 0 : 2) + it->name.size() + 1 + it->value.size();
        if (length + more > MaxCookieLine)
            break;
        length += more;
        sent.prepend(&*it);
    }
    QByteArray line;
    line.reserve(length);
    for (const Cookie* cookie : sent) {
        if (!line.isEmpty())
            line += "; ";
        line += cookie->name + '=' + cookie->value;
    }
    return line;
}

void CookieJar::dropExpired() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::erase_if(m_cookies,
                  [&](const Cookie& c) { return c.expires.isValid() && c.expires <= now; });
}
