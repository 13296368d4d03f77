#pragma once
// Realistic data for the chart benchmark and the look renders.
#include "core/session.h"
#include <QString>

namespace zelk::sample {

// Rinse statistics per day over `days` days ending 14.05.2026, with total/max of the memory.
void fillRinse(Session& session, int days, bool withMemory = true);
// `n` temperature readings at `minutes` intervals, with a -127 gap every `gapEvery` readings (0: none).
void fillTemp(Session& session, int n, int minutes, int gapEvery);
// `n` log events over `days` days, newest first; `categories` distinct kinds (at most 30).
void fillLog(Session& session, int n, int days, int categories = 12);

} // namespace zelk::sample
