// Minisign signatures: reading public keys and signature files, and verifying a download.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace shell::updater {

// A minisign public key: the algorithm ("Ed"), the 8-byte key id and the Ed25519 key.
struct MinisignPublicKey {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 32> key{};
};

// Reads a public key given as the base64 text of a minisign public-key file (a comment line
// and the key line), as the updater's settings carry it.
base::Result<MinisignPublicKey> read_minisign_public_key(std::string_view pubkey_base64);

// Verifies `data` against a signature given as the base64 text of a minisign signature file,
// with the public key given as above. Both the prehashed ("ED", BLAKE2b-512 of the data) and
// the legacy ("Ed") algorithms are accepted; the key ids must match, and the signature and
// the global signature over it and its trusted comment must both verify.
base::Result<void> verify_update_signature(std::span<const uint8_t> data,
                                           std::string_view signature_base64,
                                           std::string_view pubkey_base64);

}  // namespace shell::updater
