// The cryptography library is loaded when an update's signature is first checked, not when the
// program starts: the first window does not need it, and it is one of the largest libraries the
// program uses. These stand-ins take its place at link time and forward to it
// (ondemand/OnDemandLibrary.h).

#include "ondemand/OnDemandLibrary.h"

#include <openssl/evp.h>

namespace {
constinit OnDemandLibrary cryptoLibrary{"the cryptography library", "libcrypto.so.3", "libcrypto-3-x64.dll"};
} // namespace

LYM_ON_DEMAND(cryptoLibrary, EVP_MD_CTX *, EVP_MD_CTX_new, (), ())
LYM_ON_DEMAND(cryptoLibrary, void, EVP_MD_CTX_free, (EVP_MD_CTX *context), (context))
LYM_ON_DEMAND(cryptoLibrary, EVP_PKEY *, EVP_PKEY_new_raw_public_key,
              (int type, ENGINE *engine, const unsigned char *key, size_t length),
              (type, engine, key, length))
LYM_ON_DEMAND(cryptoLibrary, void, EVP_PKEY_free, (EVP_PKEY *key), (key))
LYM_ON_DEMAND(cryptoLibrary, int, EVP_DigestVerifyInit,
              (EVP_MD_CTX *context, EVP_PKEY_CTX **keyContext, const EVP_MD *digest, ENGINE *engine,
               EVP_PKEY *key),
              (context, keyContext, digest, engine, key))
LYM_ON_DEMAND(cryptoLibrary, int, EVP_DigestVerify,
              (EVP_MD_CTX *context, const unsigned char *signature, size_t signatureLength,
               const unsigned char *message, size_t messageLength),
              (context, signature, signatureLength, message, messageLength))
