#pragma once
// Dates and times of events as the user's language writes them (Qt Core
// only): the event view and `qr5-cli events show` both list with it.

#include <QDate>
#include <QString>
#include <string>

#include "common/DateTime.h"

// The default QLocale's short date, with the year in full, and its long time
// without the zone (event times are the board's local time). "-----" when `t`
// is no date.
std::string LocaleDateTime(TDateTime t);

// The date alone, as written in that listing (the year in full).
QString LocaleDate(const QDate& date);
