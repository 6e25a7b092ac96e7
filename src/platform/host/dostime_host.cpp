// File times on the host: an entry's DOS date and time stamped on its file
// as Windows takes them (a local time, a day the month lacks refused).
#include <sys/stat.h>
#include <time.h>

#include "platform/host/files_host.h"

static int DaysInMonth(int year, int month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// The DOS date and time as seconds since 1970 of a clock that reads local
// time (timegm of the fields, as Windows takes a stamp for a local file
// time); false for fields out of range. Windows refuses a day the month does
// not have rather than rolling it into the next month (checked under wine64:
// 31 February and 31 April are refused). Wine takes 29 February of a common
// year for 1 March; the month lengths here count leap years, as Windows' own
// check of the fields does.
static bool LocalSecondsOfStamp(WORD date, WORD time, time_t& local) {
  int day = date & 31, month = (date >> 5) & 15, year = 1980 + (date >> 9);
  int sec = (time & 31) * 2, min = (time >> 5) & 63, hour = time >> 11;
  if (day < 1 || month < 1 || month > 12 || hour > 23 || min > 59 || sec > 59) return false;
  if (day > DaysInMonth(year, month)) return false;
  struct tm tm = {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = min;
  tm.tm_sec = sec;
  local = timegm(&tm);
  return true;
}

// Local seconds as the time they stand for, in the host's time zone.
static time_t UtcOfLocal(time_t local) {
  struct tm tm;
  gmtime_r(&local, &tm);
  tm.tm_isdst = -1;
  return mktime(&tm);
}

void PosixFileStamp(HFILE file, WORD dosDate, WORD dosTime) {
  time_t local;
  if (IsDiscarded(file) || !LocalSecondsOfStamp(dosDate, dosTime, local)) return;
  // Written first: a later write would set the file's time again.
  if (!SettleGathered(file)) return;
  struct timespec times[2] = {};
  times[0].tv_sec = times[1].tv_sec = UtcOfLocal(local);
  futimens(file, times);
}
