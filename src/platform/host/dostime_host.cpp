// File times on the host: an entry's DOS date and time stamped on its file
// as Windows takes them (a local time, a day the month lacks refused).
#include <sys/stat.h>
#include <time.h>

#include "platform/host/files_host.h"

// FILETIME counts 100 ns since 1601-01-01.
static const int64_t kUnixEpochAsFileTime = 116444736000000000LL;

static void ToFileTime(int64_t unixSeconds, FILETIME* ft) {
  uint64_t v = (uint64_t)(unixSeconds * 10000000LL + kUnixEpochAsFileTime);
  ft->dwLowDateTime = (DWORD)v;
  ft->dwHighDateTime = (DWORD)(v >> 32);
}

static int64_t FromFileTime(const FILETIME* ft) {
  uint64_t v = ((uint64_t)ft->dwHighDateTime << 32) | ft->dwLowDateTime;
  return ((int64_t)v - kUnixEpochAsFileTime) / 10000000LL;
}

static int DaysInMonth(int year, int month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// Windows refuses a day the month does not have rather than rolling it into
// the next month (checked under wine64: 31 February and 31 April give FALSE).
// Wine takes 29 February of a common year for 1 March; the month lengths
// here count leap years, as Windows' own check of the fields does.
static bool DosDateTimeToFileTime(WORD date, WORD time, FILETIME* ft) {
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
  ToFileTime((int64_t)timegm(&tm), ft);  // a "local" file time, as on Windows
  return true;
}

static void LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc) {
  time_t t = (time_t)FromFileTime(local);
  struct tm tm;
  gmtime_r(&t, &tm);
  tm.tm_isdst = -1;
  ToFileTime((int64_t)mktime(&tm), utc);
}

void PosixFileStamp(HFILE file, WORD dosDate, WORD dosTime) {
  FILETIME local, utc;
  if (IsDiscarded(file) || !DosDateTimeToFileTime(dosDate, dosTime, &local)) return;
  // Written first: a later write would set the file's time again.
  if (!SettleGathered(file)) return;
  LocalFileTimeToFileTime(&local, &utc);
  struct timespec times[2] = {};
  times[0].tv_sec = times[1].tv_sec = (time_t)FromFileTime(&utc);
  futimens(file, times);
}
