// Event dates in the language of the interface, as the event view and
// `qr5-cli events show` list them.

#include <gtest/gtest.h>

#include <QLocale>

#include "events/LocaleDateTime.h"

namespace {

class TDefaultLocale {
public:
  explicit TDefaultLocale(const char* name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
  ~TDefaultLocale() { QLocale::setDefault(Saved); }

private:
  QLocale Saved;
};

TDateTime At(int year, int month, int day, int hour, int minute, int second) {
  TDateTime t = 0;
  EncodeDateTime(TDateParts{year, month, day, hour, minute, second, 0}, t);
  return t;
}

// Newer locale data puts a narrow no-break space before AM/PM.
std::string PlainSpaces(std::string text) {
  for (std::size_t at; (at = text.find("\u202F")) != std::string::npos;) text.replace(at, 3, " ");
  return text;
}

}  // namespace

TEST(LocaleDateTime, FollowsTheLanguageWithTheYearInFull) {
  const struct {
    const char* Locale;
    TDateTime When;
    std::string Text;
  } cases[] = {
      {"it", At(2014, 3, 5, 8, 10, 12), "05/03/2014 08:10:12"},
      {"it", At(2031, 12, 24, 23, 59, 58), "24/12/2031 23:59:58"},
      {"en", At(2014, 3, 5, 8, 10, 12), "3/5/2014 8:10:12 AM"},
      {"en", At(2031, 12, 24, 23, 59, 58), "12/24/2031 11:59:58 PM"},
      {"de", At(2014, 3, 5, 8, 10, 12), "05.03.2014 08:10:12"},
  };
  for (const auto& c : cases) {
    const TDefaultLocale locale(c.Locale);
    EXPECT_EQ(PlainSpaces(LocaleDateTime(c.When)), c.Text) << c.Locale;
    // The timeline's date labels write the date alone the same way.
    TDateParts parts;
    ASSERT_TRUE(DecodeDateTime(c.When, parts));
    EXPECT_EQ(LocaleDate(QDate(parts.Year, parts.Month, parts.Day)).toStdString(), c.Text.substr(0, c.Text.find(' ')))
        << c.Locale;
  }
}

TEST(LocaleDateTime, NoDateIsSaidSo) {
  const TDefaultLocale locale("en");
  EXPECT_EQ(LocaleDateTime(-1e9), "-----");
}
