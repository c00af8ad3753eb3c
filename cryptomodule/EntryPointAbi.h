#pragma once
// The calling convention of the crypto module's entry points, checked at
// compile time in a 32-bit Windows build.
//
// There every entry point is stdcall: the function removes its own arguments
// from the stack ("ret N", N the bytes of its arguments, 4 per argument of
// the contract). The caller pushes its arguments and relies on that. A
// pointer of another convention (cdecl), or a parameter of another width,
// leaves the stack off by some bytes after every call, which goes unnoticed
// until the program fails far from the call. scripts/check-windows-build.sh
// reads the "ret N" of each export from the built module with the same
// numbers.
#include <cstddef>

#include "IndvInfmCrypto.h"

namespace iic_abi {

// The bytes of arguments each entry point takes under the contract.
constexpr int kInitializeBytes = 4;
constexpr int kReleaseBytes = 4;
constexpr int kGetErrorCodeBytes = 8;
constexpr int kGetErrorMessageBytes = 8;
constexpr int kEncodeBase64Bytes = 16;
constexpr int kDecodeBase64Bytes = 16;
constexpr int kEncryptDataWithKeyBytes = 20;
constexpr int kDecryptDataWithKeyBytes = 20;
constexpr int kEncryptDataWithCertBytes = 20;
constexpr int kDecryptDataWithCertBytes = 20;
constexpr int kSetEncryptionPasswordBytes = 8;
constexpr int kSetCertViewPolicyBytes = 8;

#if defined(_WIN32) && !defined(_WIN64)
// The bytes a stdcall function pointer's arguments take on the stack, each
// rounded up to 4; -1 for any other type (a cdecl pointer included: the
// convention is part of the function type), or a result that is not
// returned in EAX as a 32-bit value.
template <typename F>
struct StdcallArgumentBytes {
  static constexpr int value = -1;
};
template <typename R, typename... A>
struct StdcallArgumentBytes<R(__stdcall*)(A...)> {
  static constexpr int value =
      sizeof(R) == 4 ? (0 + ... + static_cast<int>((sizeof(A) + 3) / 4 * 4)) : -1;
};

// Every pointer type the header gives for binding, against the contract.
static_assert(StdcallArgumentBytes<IIC_initialize_fn>::value == kInitializeBytes);
static_assert(StdcallArgumentBytes<IIC_release_fn>::value == kReleaseBytes);
static_assert(StdcallArgumentBytes<IIC_getErrorCode_fn>::value == kGetErrorCodeBytes);
static_assert(StdcallArgumentBytes<IIC_getErrorMessage_fn>::value == kGetErrorMessageBytes);
static_assert(StdcallArgumentBytes<IIC_encodeBase64_fn>::value == kEncodeBase64Bytes);
static_assert(StdcallArgumentBytes<IIC_decodeBase64_fn>::value == kDecodeBase64Bytes);
static_assert(StdcallArgumentBytes<IIC_encryptDataWithKey_fn>::value == kEncryptDataWithKeyBytes);
static_assert(StdcallArgumentBytes<IIC_decryptDataWithKey_fn>::value == kDecryptDataWithKeyBytes);
static_assert(StdcallArgumentBytes<IIC_encryptDataWithCert_fn>::value == kEncryptDataWithCertBytes);
static_assert(StdcallArgumentBytes<IIC_decryptDataWithCert_fn>::value == kDecryptDataWithCertBytes);
static_assert(StdcallArgumentBytes<IIC_setEncryptionPassword_fn>::value == kSetEncryptionPasswordBytes);
static_assert(StdcallArgumentBytes<IIC_setCertViewPolicy_fn>::value == kSetCertViewPolicyBytes);
// The context travels as one pointer, counts as 32-bit values.
static_assert(sizeof(IIC_CONTEXT) == 4 && sizeof(int32_t) == 4);
#endif

}  // namespace iic_abi
