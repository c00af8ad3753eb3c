/*
 * Builds the synthetic pieces the demo data is made of: a seeded random sequence, dates as text
 * and as day counts, resident numbers with their check digit, their masked and dashed forms, and
 * Korean names. Every random draw comes from the Rng passed in, in a fixed order, so one seed
 * gives the same numbers and names on every build. IsValidResidentNumber checks the same layout
 * MakeResidentNumber writes: sex digit, calendar date and check digit.
 */
#include "demo/Synthetic.h"

#include <array>
#include <cstdio>

namespace jc::demo {

// Advances the state by a fixed odd step, then scrambles it with two xor-shift-multiply rounds and
// a final xor-shift, so consecutive states give unrelated-looking 64-bit outputs while the whole
// sequence follows from the starting state.
std::uint64_t Rng::Next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::string Date::Yyyymmdd() const {
  // Outside the fixed-width range (a negative or five-digit year, a month or day above 99) the
  // text comes from snprintf and can be longer than eight characters; the 40-byte buffer holds any
  // three ints.
  if (year < 0 || year > 9999 || month < 0 || month > 99 || day < 0 || day > 99) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", year, month, day);
    return buf;
  }
  // Every row has a date or two: digits written directly, not through printf.
  std::string text(8, '0');
  int y = year;
  // Writes the year's four digits from the right: 2026 gives "2026" and 7 gives "0007"; with month
  // 1 and day 5 the whole text is "20260105".
  for (int i = 3; i >= 0; --i, y /= 10) text[i] = static_cast<char>('0' + y % 10);
  text[4] = static_cast<char>('0' + month / 10);
  text[5] = static_cast<char>('0' + month % 10);
  text[6] = static_cast<char>('0' + day / 10);
  text[7] = static_cast<char>('0' + day % 10);
  return text;
}

// Howard Hinnant's civil-date arithmetic.
long DaysFromCivil(const Date& d) {
  // Counts days from 1970-01-01, which gives 0; January and February are counted as the end of the
  // previous year, so a leap day falls last in its year's count.
  const int y = d.year - (d.month <= 2 ? 1 : 0);
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned mp = static_cast<unsigned>(d.month + (d.month > 2 ? -3 : 9));
  const unsigned doy = (153 * mp + 2) / 5 + static_cast<unsigned>(d.day) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;
}

Date CivilFromDays(long z) {
  // Inverse of DaysFromCivil: 0 gives 1970-01-01, and a date that does not exist comes back
  // normalised when passed through both, so 1990-02-30 returns as 1990-03-02.
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long y = static_cast<long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return Date{static_cast<int>(y + (m <= 2 ? 1 : 0)), static_cast<int>(m), static_cast<int>(d)};
}

int ResidentCheckDigit(const std::string& first12) {
  // The check digit is 11 minus the weighted sum modulo 11, taken modulo 10: a remainder of 0
  // gives 1 and a remainder of 1 gives 0. first12 must hold at least twelve digits; nothing is
  // checked here.
  static constexpr std::array<int, 12> kWeights{2, 3, 4, 5, 6, 7, 8, 9, 2, 3, 4, 5};
  int sum = 0;
  for (std::size_t i = 0; i < 12; ++i) sum += (first12[i] - '0') * kWeights[i];
  return (11 - sum % 11) % 10;
}

std::string MakeResidentNumber(Rng& rng, const Date& birth, bool male) {
  // Sex digit 1 or 2 for births before 2000, 3 or 4 from 2000 on, the lower one for male.
  const int century = birth.year >= 2000 ? 3 : 1;
  const int sexDigit = century + (male ? 0 : 1);
  // The two draws in a fixed order: as arguments of one call their order
  // would be the compiler's choice, and a seed would give other numbers
  // depending on the compiler that built the program.
  const int last = rng.Below(10);
  const int serial = rng.Below(10000);
  char buf[16];
  // Twelve characters: YYMMDD, the sex digit, a four-digit serial and one more digit; the check
  // digit appended below makes thirteen.
  std::snprintf(buf, sizeof buf, "%02d%02d%02d%d%04d%d", birth.year % 100, birth.month, birth.day,
                sexDigit, serial, last);
  std::string n = buf;
  n += static_cast<char>('0' + ResidentCheckDigit(n));
  return n;
}

bool IsValidResidentNumber(const std::string& n) {
  if (n.size() != 13) return false;
  for (char c : n)
    if (c < '0' || c > '9') return false;
  const int sex = n[6] - '0';
  if (sex < 1 || sex > 4) return false;
  // The sex digit picks the century, as MakeResidentNumber set it.
  const int year = (sex <= 2 ? 1900 : 2000) + std::stoi(n.substr(0, 2));
  const Date d{year, std::stoi(n.substr(2, 2)), std::stoi(n.substr(4, 2))};
  if (d.month < 1 || d.month > 12 || d.day < 1) return false;
  // The round trip through the day count rejects dates that do not exist, such as day 31 of a
  // thirty-day month; the month is bounded first because the arithmetic assumes 1 to 12.
  const Date back = CivilFromDays(DaysFromCivil(d));
  if (back.year != d.year || back.month != d.month || back.day != d.day) return false;
  return ResidentCheckDigit(n) == n[12] - '0';
}

// Keeps the birth date and the sex digit: a 13-digit number stays 13 characters, its last six
// replaced.
std::string Masked(const std::string& number) { return number.substr(0, 7) + "******"; }

// substr(6) throws std::out_of_range when number is shorter than six characters.
std::string Dashed(const std::string& number) {
  return number.substr(0, 6) + "-" + number.substr(6);
}

std::string MakeKoreanName(Rng& rng) {
  static constexpr std::array<const char*, 20> kFamily{"김", "이", "박", "최", "정", "강", "조",
                                                       "윤", "장", "임", "한", "오", "서", "신",
                                                       "권", "황", "안", "송", "류", "홍"};
  static constexpr std::array<const char*, 24> kGiven{"민", "서", "준", "지", "현", "우", "하", "은",
                                                      "도", "윤", "예", "수", "영", "진", "호", "연",
                                                      "재", "성", "혜", "경", "소", "주", "태", "아"};
  std::string name = kFamily[static_cast<std::size_t>(rng.Below(static_cast<int>(kFamily.size())))];
  // The family name, the syllable count and the syllables are drawn in that order; two given
  // syllables when rng.Percent(90) holds, one otherwise.
  const int syllables = rng.Percent(90) ? 2 : 1;
  for (int i = 0; i < syllables; ++i)
    name += kGiven[static_cast<std::size_t>(rng.Below(static_cast<int>(kGiven.size())))];
  return name;
}

}  // namespace jc::demo
