#pragma once
// The signature a new program file must carry before it may replace the installed one: a detached
// Ed25519 signature (64 bytes) published beside the file, checked with the maker's public key
// built into the program.

#include <string>
#include <string_view>

namespace core {

// The address of a file's signature: the file's address + ".sig".
std::string signatureAddress(std::string_view fileAddress);

// The public key (32 bytes) downloaded programs must be signed with; empty when the build trusts
// no key, so that no download ever replaces the program.
std::string updatePublicKey();
// True when `signature` is a valid Ed25519 signature of `message` under the 32-byte `publicKey`.
bool signatureValid(std::string_view message, std::string_view signature, std::string_view publicKey);
// True when the file at `path` (UTF-8) is signed by updatePublicKey().
bool fileSignedForUpdate(const std::string &path, std::string_view signature);

// Bytes from hexadecimal digits; empty when the text is not an even run of hex digits.
std::string bytesFromHex(std::string_view hex);

namespace testing {
// Trusts this key (64 hex digits) instead of the built-in one; the empty text restores it.
void setUpdatePublicKey(std::string hex);
} // namespace testing

} // namespace core
