/*
 * Builds the signed update manifests the simulator serves. A fixed Ed25519 key is rebuilt from its
 * seed on each call, signUpdate signs text with it, and sha256Hex and hex turn digests and
 * signatures into lower-case hex. updateManifest lays out the version, size and hash lines, signs
 * exactly that text and appends the signature as an ed25519 line. The path helpers pick out
 * manifest requests and the version they name. Any OpenSSL failure yields an empty string rather
 * than an error.
 */
#include "UpdateSigning.h"

#include <openssl/evp.h>

#include <memory>

namespace servicesim {
namespace {

// The private seed of the test key. It signs nothing but the simulator's answers.
constexpr unsigned char kSeed[32] = {0x2e, 0x90, 0x49, 0x45, 0x21, 0x24, 0xaa, 0xae, 0xef, 0xeb, 0x8d,
                                     0x6c, 0x16, 0xf3, 0x7b, 0xad, 0x43, 0x70, 0x57, 0x64, 0x26, 0x8a,
                                     0x1e, 0x42, 0xac, 0x0e, 0x1d, 0x22, 0x59, 0x40, 0x07, 0x84};
constexpr std::string_view kManifestSuffix = ".manifest";

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Two digits per byte, high nibble first: 0xa5 gives "a5", so n bytes give 2n characters.
std::string hex(const unsigned char *bytes, size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0f];
    }
    return text;
}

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
    return hex(raw, size);
}

std::string signUpdate(std::string_view bytes) {
    const Key key = signingKey();
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 signs the whole message in one pass, so no digest is named and the one-shot
    // EVP_DigestSign below is used instead of update calls.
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

std::string sha256Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        return {};
    return hex(digest, size);
}

std::string updateManifest(std::string_view version, std::int64_t size, std::string_view sha256) {
    // Written here as a release writes it, not with the program's own code, so that the two
    // meet only in the published form.
    const std::string signedText = "lanyingmi-update-manifest 1\nversion " + std::string(version) + "\nsize " +
                                   std::to_string(size) + "\nsha256 " + std::string(sha256) + "\n";
    // The signature covers every line up to and including the sha256 line's newline; the ed25519
    // line itself is outside it.
    const std::string signature = signUpdate(signedText);
    return signedText + "ed25519 " + hex(reinterpret_cast<const unsigned char *>(signature.data()), signature.size()) +
           "\n";
}

std::string updateManifest(std::string_view version, std::string_view bytes) {
    return updateManifest(version, static_cast<std::int64_t>(bytes.size()), sha256Hex(bytes));
}

std::string manifestVersion(std::string_view path) {
    constexpr std::string_view prefix = "/release/lanyingmi-";
    constexpr std::string_view suffix = ".exe.manifest";
    // The strict size test rejects a path with an empty version, such as one that is only prefix
    // and suffix.
    if (path.size() <= prefix.size() + suffix.size() || path.substr(0, prefix.size()) != prefix ||
        path.substr(path.size() - suffix.size()) != suffix)
        return {};
    return std::string(path.substr(prefix.size(), path.size() - prefix.size() - suffix.size()));
}

bool isManifestPath(std::string_view path) {
    // Any path ending in .manifest after at least one other character matches, whatever its
    // directory.
    return path.size() > kManifestSuffix.size() && path.substr(path.size() - kManifestSuffix.size()) == kManifestSuffix;
}

} // namespace servicesim
