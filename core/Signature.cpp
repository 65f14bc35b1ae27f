/*
 * Checks an update download against its signed manifest. parseUpdateManifest takes the text apart
 * line by line with field, which moves one shared position forward, and tests each value with
 * lowerHex, versionText or sizeText. checkUpdateFile then runs its checks in a fixed order: a
 * usable key from updatePublicKey, the manifest's form, the Ed25519 signature over the first four
 * lines through OpenSSL, the signed version, and last the file's size and SHA-256 from
 * sizeAndHash. The key comes from a test override held under g_keyMutex, or else from the build's
 * macro, and updateKeyUsable refuses one under which no signature proves anything.
 */
#include "core/Signature.h"

#include "core/Notice.h"

#include <openssl/evp.h>

#include <QCryptographicHash>
#include <QFile>

#include <array>
#include <memory>
#include <mutex>

#ifndef LYM_UPDATE_PUBLIC_KEY
#define LYM_UPDATE_PUBLIC_KEY ""
#endif

namespace core {
namespace {

constexpr size_t kKeySize = 32;
constexpr size_t kSignatureSize = 64;
constexpr std::string_view kManifestFirstLine = "lanyingmi-update-manifest 1\n";
constexpr size_t kMaxVersionLength = 32;
// Eighteen digits reach at most 999999999999999999, below 2^63 (about 9.22e18), so sizeText's size
// * 10 + digit cannot overflow std::int64_t.
constexpr size_t kMaxSizeDigits = 18; // below 2^63

std::mutex g_keyMutex;
std::string g_keyOverride; // hex

// The y coordinates (little-endian, sign bit clear) of the Ed25519 points of small order in
// their canonical encodings: the identity (y = 1), the point of order 2 (y = -1), the two of
// order 4 (y = 0, told apart by the sign bit alone) and the four of order 8 (two values of y).
// The non-canonical encodings of y = 0 and y = 1 (p and p + 1) are caught with every other
// value of p or more.
constexpr std::array<std::string_view, 5> kSmallOrderY = {
    "0100000000000000000000000000000000000000000000000000000000000000",
    "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
    "0000000000000000000000000000000000000000000000000000000000000000",
    "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a",
    "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05",
};

// The text after `key` + " " on the line that starts at `at`, up to its LF; `at` moves past it.
std::optional<std::string_view> field(std::string_view text, size_t &at, std::string_view key) {
    // The key must be followed by exactly one blank; a second blank stays in the value, where the
    // value checks reject it. Example: "size 12\n" with at = 0 and key "size" gives "12" and
    // leaves at at 8.
    if (text.substr(at, key.size()) != key || text.substr(at + key.size(), 1) != " ")
        return std::nullopt;
    const size_t start = at + key.size() + 1;
    const size_t end = text.find('\n', start);
    // A last line without its LF is no field, so a manifest must end in LF.
    if (end == std::string_view::npos)
        return std::nullopt;
    at = end + 1;
    return text.substr(start, end - start);
}

// Upper case is refused, so the SHA-256 compares exactly with the lower-case text sizeAndHash
// makes.
bool lowerHex(std::string_view text, size_t digits) {
    if (text.size() != digits)
        return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

bool versionText(std::string_view text) {
    if (text.empty() || text.size() > kMaxVersionLength)
        return false;
    for (const char c : text)
        if (c <= ' ' || c > '~')
            return false;
    return true;
}

std::optional<std::int64_t> sizeText(std::string_view text) {
    // One spelling per number: "0" passes, "007" and the empty text do not.
    if (text.empty() || text.size() > kMaxSizeDigits || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    std::int64_t size = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        size = size * 10 + (c - '0');
    }
    return size;
}

// The size and SHA-256 (lower-case hex) of the file at `path`, read in pieces.
std::optional<std::pair<std::int64_t, std::string>> sizeAndHash(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData reads the file to its end; a read error makes the whole check fail.
    if (!hash.addData(&file))
        return std::nullopt;
    const QByteArray digest = hash.result();
    // The size is taken after reading, from the still open file.
    return std::pair{static_cast<std::int64_t>(file.size()),
                     hexFromBytes(std::string_view(digest.constData(), static_cast<size_t>(digest.size())))};
}

} // namespace

std::string manifestAddress(std::string_view fileAddress) { return std::string(fileAddress) + ".manifest"; }

// Writes the same lines, in the same order, that parseUpdateManifest keeps as signedText, so
// ("1.3", 5, h) gives "lanyingmi-update-manifest 1\nversion 1.3\nsize 5\nsha256 h\n".
std::string manifestSignedText(std::string_view version, std::int64_t size, std::string_view sha256Hex) {
    return std::string(kManifestFirstLine) + "version " + std::string(version) + "\nsize " + std::to_string(size) +
           "\nsha256 " + std::string(sha256Hex) + "\n";
}

std::optional<UpdateManifest> parseUpdateManifest(std::string_view text) {
    if (text.substr(0, kManifestFirstLine.size()) != kManifestFirstLine)
        return std::nullopt;
    size_t at = kManifestFirstLine.size();
    const auto version = field(text, at, "version");
    const auto size = field(text, at, "size");
    const auto sha256 = field(text, at, "sha256");
    // The position before the signature line ends the signed bytes, so signedText is the first
    // four lines with their LFs.
    const size_t signedEnd = at;
    const auto signature = field(text, at, "ed25519");
    // The at != text.size() test refuses any text after the signature line.
    if (!version || !size || !sha256 || !signature || at != text.size())
        return std::nullopt;
    const auto bytes = sizeText(*size);
    if (!versionText(*version) || !bytes || !lowerHex(*sha256, 64) || !lowerHex(*signature, 2 * kSignatureSize))
        return std::nullopt;
    UpdateManifest manifest;
    manifest.version = std::string(*version);
    manifest.size = *bytes;
    manifest.sha256 = std::string(*sha256);
    manifest.signedText = std::string(text.substr(0, signedEnd));
    // The signature is already 128 lower-case hex digits, so this yields exactly 64 bytes.
    manifest.signature = bytesFromHex(*signature);
    return manifest;
}

UpdateCheck checkUpdateFile(const QString &path, std::string_view manifestText, QStringView offeredVersion,
                            QStringView installedVersion) {
    const std::string key = updatePublicKey();
    // With no key nothing else is read, and the file is never hashed.
    if (key.empty())
        return UpdateCheck::NoKey;
    const auto manifest = parseUpdateManifest(manifestText);
    if (!manifest)
        return UpdateCheck::NoManifest;
    // The signature is checked before any field is trusted; the version and file checks below rest
    // on signed values only.
    if (!signatureValid(manifest->signedText, manifest->signature, key))
        return UpdateCheck::BadSignature;
    const QString signedVersion = QString::fromUtf8(manifest->version);
    if (signedVersion != offeredVersion)
        return UpdateCheck::NotOfferedVersion;
    if (!isNewerVersion(installedVersion, signedVersion))
        return UpdateCheck::NotNewer;
    // Hashing comes last; an unreadable file counts as WrongFile.
    const auto file = sizeAndHash(path);
    if (!file || file->first != manifest->size || file->second != manifest->sha256)
        return UpdateCheck::WrongFile;
    return UpdateCheck::Accepted;
}

// Unlike lowerHex this accepts upper case: "0aF1" gives the bytes 0x0a 0xf1, while "0a1" or "0g"
// give empty text.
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

std::string hexFromBytes(std::string_view bytes) {
    // toHex writes lower-case digits, the form manifest hashes and kSmallOrderY are compared in.
    return QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())).toHex().toStdString();
}

bool updateKeyUsable(std::string_view publicKey) {
    if (publicKey.size() != kKeySize)
        return false;
    // The y coordinate: the encoding without its sign bit (the top bit of the last byte).
    std::string y(publicKey);
    // With the sign bit cleared, both encodings of each small-order point meet the same table
    // entry.
    y.back() = static_cast<char>(static_cast<unsigned char>(y.back()) & 0x7f);
    const std::string yHex = hexFromBytes(y);
    for (const std::string_view smallOrder : kSmallOrderY)
        if (yHex == smallOrder)
            return false;
    // y >= p = 2^255 - 19: every byte but the first 0xff (the last 0x7f), the first 0xed or more.
    bool belowP = static_cast<unsigned char>(y.front()) < 0xed;
    for (size_t i = 1; i + 1 < y.size(); ++i)
        belowP = belowP || static_cast<unsigned char>(y[i]) != 0xff;
    return belowP || static_cast<unsigned char>(y.back()) != 0x7f;
}

std::string updatePublicKey() {
    std::string hex;
    {
        std::lock_guard lock(g_keyMutex);
        // A non-empty override wins; the text is copied under the lock and decoded outside it.
        hex = g_keyOverride.empty() ? std::string(LYM_UPDATE_PUBLIC_KEY) : g_keyOverride;
    }
    std::string key = bytesFromHex(hex);
    // Hex that does not decode gives empty bytes, which fail the size check in updateKeyUsable, so
    // the answer is empty.
    return updateKeyUsable(key) ? key : std::string();
}

bool signatureValid(std::string_view message, std::string_view signature, std::string_view publicKey) {
    // Wrong sizes are refused before OpenSSL sees them.
    if (publicKey.size() != kKeySize || signature.size() != kSignatureSize)
        return false;
    // Both OpenSSL objects are freed by their deleters on every return path.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(publicKey.data()),
                                    publicKey.size()),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 hashes internally, so no digest is named and the message goes whole to the one-shot
    // EVP_DigestVerify.
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only 1 means valid; 0 (a bad signature) and negative results (errors) both give false.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char *>(message.data()), message.size()) == 1;
}

namespace testing {
void setUpdatePublicKey(std::string hex) {
    std::lock_guard lock(g_keyMutex);
    g_keyOverride = std::move(hex);
}
} // namespace testing

} // namespace core
