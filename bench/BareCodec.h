#pragma once
// The stored-value codec done with OpenSSL alone, for the benchmarks'
// floors: AES-256-SIV under a key derived once per password, base64 and the
// two-character key version, with no module, no key table lookups and no
// text conversions per value. It gives the same values as the tool's codec
// for plain ASCII numbers (the constructor checks that it does).
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "crypto/Codec.h"
#include "crypto/CryptoUnit.h"
#include "cryptomodule/IndvInfmCrypto.h"
#include "cryptomodule/ModuleCipher.h"

namespace jc::bench {

class BareCodec {
 public:
  // The data key is read with SQLite from the key table of the store behind
  // db and opened under the module password; both derivations happen here,
  // once. tool: the tool's codec on the same store, to check against.
  BareCodec(sqlite3* db, jc::crypto::Codec& tool) {
    cipher_ = EVP_CIPHER_fetch(nullptr, "AES-256-SIV", nullptr);
    work_ = EVP_CIPHER_CTX_new();
    if (!cipher_ || !work_) throw std::runtime_error("no AES-256-SIV in OpenSSL");
    std::string keyValue;
    {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, "SELECT Encrypt FROM \"TV_BASE\".\"HIRAEncryption\"", -1, &st, nullptr);
      while (st && sqlite3_step(st) == SQLITE_ROW) {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        std::string v = text ? text : "";
        std::erase(v, ' ');
        if (v.size() > 2 && v.substr(v.size() - 2) == kVersion) keyValue = v;
      }
      sqlite3_finalize(st);
    }
    if (keyValue.empty()) throw std::runtime_error("no key of version 01 in the key table");
    Key(jc::crypto::CryptoUnit::ModulePassword);
    const std::string dataKey = Decrypt(keyValue);
    if (dataKey.empty()) throw std::runtime_error("the data key does not open under the module password");
    Key(dataKey);
    for (const std::string plain : {"8001011234567", "8001011******", "1"}) {
      const std::string value = Encrypt(plain);
      if (value != tool.EncryptJumin(plain) || tool.DecryptJumin(value) != plain || Decrypt(value) != plain)
        throw std::runtime_error("the bare codec does not give the tool's values");
    }
  }
  ~BareCodec() {
    EVP_CIPHER_CTX_free(encrypt_);
    EVP_CIPHER_CTX_free(decrypt_);
    EVP_CIPHER_CTX_free(work_);
    EVP_CIPHER_free(cipher_);
  }
  BareCodec(const BareCodec&) = delete;
  BareCodec& operator=(const BareCodec&) = delete;

  // Stored value of an ASCII text: as the tool stores it, the text's bytes
  // followed by as many zero bytes, which the compacted form drops.
  std::string Encrypt(std::string_view plain) {
    unsigned char compact[1 + IIC_MAX_COMPACT_BYTES];
    unsigned char sealed[iic::kTagBytes + sizeof compact];
    if (plain.size() + 1 > IIC_MAX_COMPACT_BYTES) return {};
    compact[0] = 1;
    for (std::size_t i = 0; i < plain.size(); ++i) compact[1 + i] = static_cast<unsigned char>(plain[i]);
    const int n = static_cast<int>(plain.size() + 1);
    int len = 0, fin = 0;
    if (EVP_CIPHER_CTX_copy(work_, encrypt_) != 1 ||
        EVP_EncryptUpdate(work_, sealed + iic::kTagBytes, &len, compact, n) != 1 ||
        EVP_EncryptFinal_ex(work_, sealed + iic::kTagBytes + len, &fin) != 1 ||
        EVP_CIPHER_CTX_ctrl(work_, EVP_CTRL_AEAD_GET_TAG, static_cast<int>(iic::kTagBytes), sealed) != 1)
      return {};
    char text[4 * sizeof sealed / 3 + 4];
    const int chars = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text), sealed,
                                      static_cast<int>(iic::kTagBytes) + n);
    return std::string(text, static_cast<std::size_t>(chars)) + kVersion;
  }

  // The text a stored value holds, up to its first zero byte; empty when it
  // is not a value of this key.
  std::string Decrypt(std::string_view value) {
    if (value.size() <= 2 || value.size() - 2 > IIC_MAX_BASE64_CHARS || value.substr(value.size() - 2) != kVersion)
      return {};
    const std::string_view body = value.substr(0, value.size() - 2);
    if (body.size() % 4 != 0) return {};
    unsigned char sealed[3 * IIC_MAX_BASE64_CHARS / 4 + 3];
    int n = EVP_DecodeBlock(sealed, reinterpret_cast<const unsigned char*>(body.data()), static_cast<int>(body.size()));
    if (n < 0) return {};
    for (std::size_t i = body.size(); i > 0 && body[i - 1] == '='; --i) --n;  // the block decoder keeps padding bytes
    if (n < static_cast<int>(iic::kTagBytes) + 1) return {};
    unsigned char compact[sizeof sealed];
    int len = 0, fin = 0;
    if (EVP_CIPHER_CTX_copy(work_, decrypt_) != 1 ||
        EVP_CIPHER_CTX_ctrl(work_, EVP_CTRL_AEAD_SET_TAG, static_cast<int>(iic::kTagBytes), sealed) != 1 ||
        EVP_DecryptUpdate(work_, compact, &len, sealed + iic::kTagBytes, n - static_cast<int>(iic::kTagBytes)) != 1 ||
        EVP_DecryptFinal_ex(work_, compact + len, &fin) != 1)
      return {};
    std::string plain;
    for (int i = 1; i < len + fin && compact[i] != 0; ++i) plain += static_cast<char>(compact[i]);
    return plain;
  }

 private:
  static constexpr const char* kVersion = "01";

  // Keys both directions with the password's derived key.
  void Key(std::string_view password) {
    unsigned char material[iic::kKeyBytes];
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), iic::kSalt,
                          static_cast<int>(iic::kSaltBytes), IIC_KDF_ITERATIONS, EVP_sha256(),
                          static_cast<int>(iic::kKeyBytes), material) != 1)
      throw std::runtime_error("PBKDF2 failed");
    EVP_CIPHER_CTX_free(encrypt_);
    EVP_CIPHER_CTX_free(decrypt_);
    encrypt_ = EVP_CIPHER_CTX_new();
    decrypt_ = EVP_CIPHER_CTX_new();
    const bool ok = encrypt_ && decrypt_ && EVP_EncryptInit_ex2(encrypt_, cipher_, material, nullptr, nullptr) == 1 &&
                    EVP_DecryptInit_ex2(decrypt_, cipher_, material, nullptr, nullptr) == 1;
    OPENSSL_cleanse(material, sizeof material);
    if (!ok) throw std::runtime_error("AES-256-SIV keying failed");
  }

  EVP_CIPHER* cipher_ = nullptr;
  EVP_CIPHER_CTX* work_ = nullptr;
  EVP_CIPHER_CTX* encrypt_ = nullptr;
  EVP_CIPHER_CTX* decrypt_ = nullptr;
};

}  // namespace jc::bench
