#pragma once
// The simulator's signing key for the update file and the signed manifests it publishes beside
// it. Only the demo and test builds trust the key; the program checks an update against the key
// built into it.

#include <cstdint>
#include <string>
#include <string_view>

namespace servicesim {

// The public half of the simulator's Ed25519 key, as 64 hexadecimal digits.
std::string updatePublicKeyHex();
// The Ed25519 signature (64 bytes) of bytes under the simulator's key.
std::string signUpdate(std::string_view bytes);
// The SHA-256 of bytes, 64 lower-case hex digits.
std::string sha256Hex(std::string_view bytes);
// The manifest of a program file of `version` with these bytes, signed with the simulator's key.
std::string updateManifest(std::string_view version, std::string_view bytes);
// The manifest of these values as they stand (a size or hash that need not match any file),
// signed with the simulator's key.
std::string updateManifest(std::string_view version, std::int64_t size, std::string_view sha256);
// The version a release file's manifest path names: "/release/lanyingmi-1.3.exe.manifest" gives
// "1.3"; the empty text for another path, or a path that is no manifest's.
std::string manifestVersion(std::string_view path);
// True for the address path of a manifest ("/release/<file>.manifest").
bool isManifestPath(std::string_view path);

} // namespace servicesim
