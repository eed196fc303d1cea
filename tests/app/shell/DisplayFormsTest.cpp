#include "guilib/bridge/DisplayForms.h"

#include "common/DateTime.h"

#include <QDate>
#include <QLocale>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace VelLox::Gui {
namespace {

// Under a German desktop the client's own dates, Qt's dates (the file panel, the calendars, the share
// sheet's expiry) and numbers read in one English form, not two languages side by side.
TEST(DisplayForms, UnderAnotherLocaleDatesAndNumbersReadInOneEnglishForm)
{
    const QLocale before;
    const char* lcAll = std::getenv("LC_ALL");
    const std::string keptLcAll = lcAll ? lcAll : "";
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    useTheClientsForms();
    const QLocale shown;
    EXPECT_EQ(shown.toString(QDate(2027, 1, 8), QLocale::LongFormat), "Friday, 8 January 2027");
    EXPECT_EQ(shown.dayName(5), "Friday");
    EXPECT_EQ(shown.toString(QDate(2026, 12, 25), QLocale::ShortFormat), "25/12/2026");
    EXPECT_EQ(shown.toString(2.46, 'f', 2), "2.46");
    EXPECT_EQ(shown.toString(2000), "2000");
    // The client's own date texts, in local time, name the month in English too.
    std::tm noon{};
    noon.tm_year = 2026 - 1900;
    noon.tm_mon = 11;
    noon.tm_mday = 14;
    noon.tm_hour = 12;
    const DateTime december(noon);
    EXPECT_EQ(december.toString("%B", true), "December");

    if (lcAll)
        setenv("LC_ALL", keptLcAll.c_str(), 1);
    else
        unsetenv("LC_ALL");
    QLocale::setDefault(before);
}

} // namespace
} // namespace VelLox::Gui
