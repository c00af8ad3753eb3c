#pragma once
// What a decryption must be to count as a resident number given back whole:
// the one rule the repair, the restore and the migration's value check share.
#include <string>
#include <string_view>

namespace jc::crypto {

inline constexpr std::size_t kResidentNumberDigits = 13;

// The decryption, trimmed, when it is exactly 13 ASCII digits; empty
// otherwise. "8207161" (the kept digits only), "7505052ABCDEF", a masked
// number and the empty text that every value gives without a usable key are
// none of them a number that can be written back.
std::string FullResidentNumber(std::string_view decryption);

}  // namespace jc::crypto
