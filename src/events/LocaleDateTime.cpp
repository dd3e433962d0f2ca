#include "events/LocaleDateTime.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include "events/EventDecoder.h"

std::string LocaleDateTime(TDateTime t) {
  TDateParts parts;
  if (!DecodeDateTime(t, parts)) return ItalianDateTime(t);
  const QDateTime when(QDate(parts.Year, parts.Month, parts.Day), QTime(parts.Hour, parts.Minute, parts.Second));
  const QLocale locale;
  // Worked out once per locale, not once per line of a long listing.
  thread_local QString formatLocale, dateFormat, timeFormat;
  if (formatLocale != locale.name() || timeFormat.isEmpty()) {
    formatLocale = locale.name();
    // A log spans decades: a two-digit year would leave them ambiguous.
    dateFormat = locale.dateFormat(QLocale::ShortFormat)
                     .replace(QRegularExpression(QStringLiteral("(?<!y)yy(?!y)")), QStringLiteral("yyyy"));
    timeFormat = locale.timeFormat(QLocale::LongFormat).remove(QRegularExpression(QStringLiteral("\\s*t+"))).trimmed();
  }
  return (locale.toString(when.date(), dateFormat) + QLatin1Char(' ') + locale.toString(when.time(), timeFormat))
      .toStdString();
}
