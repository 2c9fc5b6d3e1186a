#include "release_date.h"

#include <cctype>
#include <ctime>
#include <vector>

namespace kyp::index {
namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool isCalendarDay(int64_t y, int64_t m, int64_t d) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || m < 1 || m > 12 || d < 1) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= kDays[m - 1] + (m == 2 && leap);
}

// Whether text has digits where shape has "9" and the same byte elsewhere.
bool hasShape(std::string_view text, std::string_view shape) {
  if (text.size() != shape.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (shape[i] == '9' ? !isDigit(text[i]) : text[i] != shape[i]) return false;
  }
  return true;
}

// The runs of digits, each at most 9 long; empty where a run is longer.
std::vector<int64_t> numbers(std::string_view text, std::vector<size_t>& widths) {
  std::vector<int64_t> out;
  for (size_t i = 0; i < text.size();) {
    if (!isDigit(text[i])) {
      ++i;
      continue;
    }
    int64_t value = 0;
    const size_t start = i;
    for (; i < text.size() && isDigit(text[i]); ++i) value = value * 10 + (text[i] - '0');
    if (i - start > 9) return {};
    out.push_back(value);
    widths.push_back(i - start);
  }
  return out;
}

}  // namespace

// The value of the digits text[at] to text[at + n - 1], all digits.
int64_t digitsAt(std::string_view text, size_t at, size_t n) {
  int64_t value = 0;
  for (size_t i = at; i < at + n; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

// A date in one of the fixed forms, read without the general parse: nearly
// every date an index holds.
dateReading readFixed(std::string_view text) {
  dateReading r;
  r.Fixed = true;
  const int64_t y = digitsAt(text, 0, 4), m = digitsAt(text, 5, 2), d = digitsAt(text, 8, 2);
  int64_t hh = 0, mm = 0, ss = 0;
  if (text.size() > 10)
    hh = digitsAt(text, 11, 2), mm = digitsAt(text, 14, 2), ss = digitsAt(text, 17, 2);
  r.Calendar = isCalendarDay(y, m, d) && hh < 24 && mm < 60 && ss < 60;
  if (r.Calendar) r.Seconds = daysFromCivil(y, m, d) * 86400 + hh * 3600 + mm * 60 + ss;
  return r;
}

namespace {

// hasShape(text, "9999-99-99") || hasShape(text, "9999-99-99T99:99:99Z"),
// spelt out: asked of every date, and the general loop costs several times
// more.
bool hasFixedShape(std::string_view t) {
  if (t.size() != 10 && t.size() != 20) return false;
  const auto d = [&](size_t i) { return static_cast<unsigned char>(t[i] - '0') < 10; };
  bool ok = d(0) && d(1) && d(2) && d(3) && (t[4] == '-') && d(5) && d(6) && (t[7] == '-') &&
            d(8) && d(9);
  if (t.size() == 20) {
    ok = ok && (t[10] == 'T') && d(11) && d(12) && (t[13] == ':') && d(14) && d(15) &&
         (t[16] == ':') && d(17) && d(18) && (t[19] == 'Z');
  }
  return ok;
}

}  // namespace

dateReading readDate(std::string_view text) {
  if (hasFixedShape(text)) return readFixed(text);
  dateReading r;
  std::vector<size_t> widths;
  const std::vector<int64_t> n = numbers(text, widths);
  if (n.size() != 3 && n.size() != 6) return r;
  // Year first, or a four-digit year last as in "01.12.2026".
  const bool yearLast = widths[0] != 4 && widths[2] == 4;
  const int64_t y = yearLast ? n[2] : n[0], m = n[1], d = yearLast ? n[0] : n[2];
  const int64_t hh = n.size() == 6 ? n[3] : 0, mm = n.size() == 6 ? n[4] : 0,
                ss = n.size() == 6 ? n[5] : 0;
  r.Calendar = isCalendarDay(y, m, d) && hh < 24 && mm < 60 && ss < 60;
  if (r.Calendar) r.Seconds = daysFromCivil(y, m, d) * 86400 + hh * 3600 + mm * 60 + ss;
  return r;
}

std::string dateInName(std::string_view name) {
  for (size_t i = 0; i + 10 <= name.size(); ++i) {
    if (i > 0 && isDigit(name[i - 1])) continue;
    if (i + 10 < name.size() && isDigit(name[i + 10])) continue;
    const std::string_view candidate = name.substr(i, 10);
    if (hasShape(candidate, "9999-99-99") && readDate(candidate).Calendar)
      return std::string(candidate);
  }
  return "";
}

std::string utcTimestamp(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm parts{};
  ::gmtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

}  // namespace kyp::index
