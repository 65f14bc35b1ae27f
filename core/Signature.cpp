#include "core/Signature.h"

#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

#ifndef LYM_UPDATE_PUBLIC_KEY
#define LYM_UPDATE_PUBLIC_KEY ""
#endif

namespace core {
namespace {

constexpr size_t kKeySize = 32;
constexpr size_t kSignatureSize = 64;

std::mutex g_keyMutex;
std::string g_keyOverride; // hex

} // namespace

std::string signatureAddress(std::string_view fileAddress) { return std::string(fileAddress) + ".sig"; }

std::string bytesFromHex(std::string_view hex) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    if (hex.size() % 2 != 0)
        return {};
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = digit(hex[i]);
        const int low = digit(hex[i + 1]);
        if (high < 0 || low < 0)
            return {};
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

std::string updatePublicKey() {
    std::string hex;
    {
        std::lock_guard lock(g_keyMutex);
        hex = g_keyOverride.empty() ? std::string(LYM_UPDATE_PUBLIC_KEY) : g_keyOverride;
    }
    std::string key = bytesFromHex(hex);
    return key.size() == kKeySize ? key : std::string();
}

bool signatureValid(std::string_view message, std::string_view signature, std::string_view publicKey) {
    if (publicKey.size() != kKeySize || signature.size() != kSignatureSize)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(publicKey.data()),
                                    publicKey.size()),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char *>(message.data()), message.size()) == 1;
}

bool fileSignedForUpdate(const std::string &path, std::string_view signature) {
    const std::string key = updatePublicKey();
    if (key.empty())
        return false;
    std::ifstream file(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary);
    if (!file)
        return false;
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return !file.bad() && signatureValid(bytes, signature, key);
}

namespace testing {
void setUpdatePublicKey(std::string hex) {
    std::lock_guard lock(g_keyMutex);
    g_keyOverride = std::move(hex);
}
} // namespace testing

} // namespace core
