// `belfrey --history`: the run history printed in the terminal, as text or as JSON. It reads the file
// while the scheduler may be writing it, and needs no display.
#pragma once

#include "history/HistoryStore.h"

#include <cstdio>
#include <string>

namespace belfrey {

// Text as JSON wants it inside quotes: quotes, backslashes and control characters escaped, and each
// byte that is not part of valid UTF-8 given as U+FFFD, so that any reader parses it.
std::string JsonString(const std::string& text);
// The runs of the history at fileName, newest first, with their events. Returns the exit status: 0, or 1
// when the history cannot be read (said on standard error). No history yet is no failure.
int PrintHistory(const std::string& fileName, const HistoryQuery& query, bool json, FILE* out);
// True when text is a day "YYYY-MM-DD" that the calendar has.
bool IsHistoryDay(const std::string& text);

} // namespace belfrey
