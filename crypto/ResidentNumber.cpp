/*
 * Trims a decryption and returns it only when exactly thirteen ASCII digits remain, otherwise
 * empty text.
 */
#include "crypto/ResidentNumber.h"

#include "common/Text.h"

namespace jc::crypto {

std::string FullResidentNumber(std::string_view decryption) {
  std::string number = Trim(decryption);
  if (number.size() != kResidentNumberDigits) return {};
  for (char ch : number)
    if (ch < '0' || ch > '9') return {};
  return number;
}

}  // namespace jc::crypto
