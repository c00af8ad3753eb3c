#pragma once
// A codec that needs no module: the value shows what it was made from.
#include <string>

#include "crypto/Codec.h"

namespace jc::demo {

class TaggingCodec : public crypto::Codec {
 public:
  std::string EncryptJumin(const std::string& text) override { return "E[" + text + "]01"; }
  std::string DecryptJumin(const std::string& value) override {
    return value.size() > 5 ? value.substr(2, value.size() - 5) : "";
  }
};

}  // namespace jc::demo
