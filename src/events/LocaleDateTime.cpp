/*
 * Formats the board's date-times with the user's locale. The locale's date and time formats are
 * worked out once per thread and reused.
 */
#include "events/LocaleDateTime.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include "events/EventDecoder.h"

namespace {

struct TFormats {
  QString Date, Time;
};

// Worked out once per locale, not once per line of a long listing.
const TFormats& LocaleFormats(const QLocale& locale) {
  thread_local QString formatLocale;
  thread_local TFormats formats;
  // An empty Time also triggers the work, which covers the first call.
  if (formatLocale != locale.name() || formats.Time.isEmpty()) {
    formatLocale = locale.name();
    // A log spans decades: a two-digit year would leave them ambiguous.
    formats.Date = locale.dateFormat(QLocale::ShortFormat)
                       .replace(QRegularExpression(QStringLiteral("(?<!y)yy(?!y)")), QStringLiteral("yyyy"));
    formats.Time =
        locale.timeFormat(QLocale::LongFormat).remove(QRegularExpression(QStringLiteral("\\s*t+"))).trimmed();
  }
  return formats;
}

}  // namespace

std::string LocaleDateTime(TDateTime t) {
  TDateParts parts;
  // A time that cannot be decoded falls back to ItalianDateTime.
  if (!DecodeDateTime(t, parts)) return ItalianDateTime(t);
  const QDateTime when(QDate(parts.Year, parts.Month, parts.Day), QTime(parts.Hour, parts.Minute, parts.Second));
  const QLocale locale;
  const TFormats& formats = LocaleFormats(locale);
  return (locale.toString(when.date(), formats.Date) + QLatin1Char(' ') + locale.toString(when.time(), formats.Time))
      .toStdString();
}

QString LocaleDate(const QDate& date) {
  const QLocale locale;
  return locale.toString(date, LocaleFormats(locale).Date);
}
