#pragma once
// The simulator's signing key for the update file. Only the demo and test builds trust it; the
// program checks an update against the key built into it.

#include <string>
#include <string_view>

namespace servicesim {

// The public half of the simulator's Ed25519 key, as 64 hexadecimal digits.
std::string updatePublicKeyHex();
// The detached signature (64 bytes) of a file's bytes under the simulator's key.
std::string signUpdate(std::string_view bytes);
// True for the address path of a signature ("/release/<file>.sig").
bool isSignaturePath(std::string_view path);

} // namespace servicesim
