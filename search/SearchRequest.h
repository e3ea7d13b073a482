#pragma once

#include "search/SearchTypes.h"

#include <QByteArray>
#include <QString>

// The path of the search on the service host; the query follows it.
inline constexpr char SearchPath[] = "/files/sorvel/api_yahoo.php?";

// The ten replacements of a keyword before it is sent: "\" "/" ":" "*" "?" '"' "<" ">" "|" and
// the space become their full-width forms.
QString normalizeKeyword(const QString& text);

// The keyword as the query carries it: normalised, in UTF-8, every byte but letters and digits
// percent-encoded.
QByteArray encodeKeyword(const QString& keyword);

// The request target of a page (path and query, as it goes on the wire): the search path and the
// query keys in their fixed order. The last page asks for the remainder of the total. The
// settings are appended as they are, but for the bytes that may not stand in a request line
// (controls, space, non-ASCII), which are percent-encoded.
QByteArray searchTarget(const QByteArray& encodedKeyword, const PagingState& paging,
                        const SearchSettings& settings, int page);
