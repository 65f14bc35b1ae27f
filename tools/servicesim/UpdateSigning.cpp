#include "UpdateSigning.h"

#include <openssl/evp.h>

#include <memory>

namespace servicesim {
namespace {

// The private seed of the test key. It signs nothing but the simulator's answers.
constexpr unsigned char kSeed[32] = {0x2e, 0x90, 0x49, 0x45, 0x21, 0x24, 0xaa, 0xae, 0xef, 0xeb, 0x8d,
                                     0x6c, 0x16, 0xf3, 0x7b, 0xad, 0x43, 0x70, 0x57, 0x64, 0x26, 0x8a,
                                     0x1e, 0x42, 0xac, 0x0e, 0x1d, 0x22, 0x59, 0x40, 0x07, 0x84};

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

Key signingKey() {
    return Key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, kSeed, sizeof kSeed), &EVP_PKEY_free);
}

} // namespace

std::string updatePublicKeyHex() {
    const Key key = signingKey();
    unsigned char raw[32];
    size_t size = sizeof raw;
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), raw, &size) != 1)
        return {};
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < size; ++i) {
        hex += kDigits[raw[i] >> 4];
        hex += kDigits[raw[i] & 0x0f];
    }
    return hex;
}

std::string signUpdate(std::string_view bytes) {
    const Key key = signingKey();
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return {};
    std::string signature(64, '\0');
    size_t size = signature.size();
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &size,
                       reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size()) != 1)
        return {};
    signature.resize(size);
    return signature;
}

bool isSignaturePath(std::string_view path) {
    constexpr std::string_view suffix = ".sig";
    return path.size() > suffix.size() && path.substr(path.size() - suffix.size()) == suffix;
}

} // namespace servicesim
