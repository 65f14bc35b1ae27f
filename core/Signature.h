#pragma once
// What a new program file must carry before it may replace the installed one: a signed manifest
// published beside the file (the file's address + ".manifest") that names the version the file
// is, its size and its SHA-256, checked with the maker's Ed25519 public key built into the
// program. Binding the version to the bytes keeps an older signed release from being offered
// again as the new version.
//
// The manifest is UTF-8 text of exactly five lines, each ended by a single LF:
//
//   lanyingmi-update-manifest 1
//   version <version>          1 to 32 characters, printable ASCII without blanks ("1.3")
//   size <bytes>               decimal, no sign, no leading zero (unless it is 0)
//   sha256 <64 hex digits>     the file's SHA-256, lower case
//   ed25519 <128 hex digits>   the Ed25519 signature, lower case
//
// The signature covers the first four lines exactly as they stand, their line ends included.
// Anything else (another first line, another order, CR, a blank too many, text after the last
// line) is no manifest.

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// The address of a file's manifest: the file's address + ".manifest".
std::string manifestAddress(std::string_view fileAddress);

struct UpdateManifest {
    std::string version;
    std::int64_t size = 0;
    std::string sha256;     // 64 lower-case hex digits
    std::string signedText; // the first four lines, the bytes the signature covers
    std::string signature;  // 64 bytes
};
// The manifest's fields when `text` has exactly the form above; nothing otherwise.
std::optional<UpdateManifest> parseUpdateManifest(std::string_view text);
// The first four lines for these values: what a release signs.
std::string manifestSignedText(std::string_view version, std::int64_t size, std::string_view sha256Hex);

// The outcome of checking a downloaded program file against its manifest. Every outcome but
// Accepted leaves the installed program as it is.
enum class UpdateCheck {
    Accepted,
    NoKey,             // the build trusts no key
    NoManifest,        // missing or not of the manifest's form
    BadSignature,      // not signed by the trusted key
    NotOfferedVersion, // signed for another version than the one offered
    NotNewer,          // signed for a version no newer than the installed one
    WrongFile,         // the file's size or SHA-256 differ from the signed ones
};
// Checks the file at `path` against `manifest` under updatePublicKey(): the signature,
// the signed version equal to `offeredVersion` and newer than
// `installedVersion` (as isNewerVersion compares them), and the file's size and SHA-256.
UpdateCheck checkUpdateFile(const QString &path, std::string_view manifest, QStringView offeredVersion,
                            QStringView installedVersion);

// The public key (32 bytes) downloaded programs must be signed with; empty when the build trusts
// no key, or names one no signature can be trusted under (see updateKeyUsable), so that no
// download ever replaces the program.
std::string updatePublicKey();
// False for a 32-byte Ed25519 public key under which signatures prove nothing: a point of small
// order (the identity, the point of order 2, those of order 4 and 8), whatever its sign bit, and
// any non-canonical encoding (a y coordinate of 2^255 - 19 or more). Signatures that verify
// under a small-order key can be made without any private key.
bool updateKeyUsable(std::string_view publicKey);
// True when `signature` is a valid Ed25519 signature of `message` under the 32-byte `publicKey`.
bool signatureValid(std::string_view message, std::string_view signature, std::string_view publicKey);

// Bytes from hexadecimal digits; empty when the text is not an even run of hex digits.
std::string bytesFromHex(std::string_view hex);
// Lower-case hexadecimal digits of bytes.
std::string hexFromBytes(std::string_view bytes);

namespace testing {
// Trusts this key (64 hex digits) instead of the built-in one; the empty text restores it.
void setUpdatePublicKey(std::string hex);
} // namespace testing

} // namespace core
