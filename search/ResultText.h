#pragma once

#include "search/SearchTypes.h"

#include <QString>

// The texts a result is shown with.

// The information label of a slot: "[site]" and the duration in minutes and seconds, or
// "情報なし" when the duration is no integer.
QString slotLabelText(const SearchResult& row);

// What a screen reader says for a slot: its title, site and duration, joined by "、"
// ("猫、Youtube、2分5秒"); "情報なし" in place of a duration that is no integer.
QString slotSpokenText(const SearchResult& row);

// Whether a result can be marked as viewed: the four sites whose pages mark a video as viewed.
bool isMarkableSite(const QString& source);

// The caption's text after the window's own for a page of results of the keyword:
// " -「猫」の動画検索結果 95件", with "件以上" for a total that was cut.
QString resultCaption(const QString& keyword, int total, bool capped);
