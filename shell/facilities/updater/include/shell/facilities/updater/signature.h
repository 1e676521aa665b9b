// Minisign signatures: reading public keys and signature files, and verifying a download.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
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
// the global signature over it and its trusted comment must both verify. Then the trusted
// comment must agree with `offered_version`, the version the manifest offers the package as
// (check_signed_version); empty, it is not compared.
base::Result<void> verify_update_signature(std::span<const uint8_t> data,
                                           std::string_view signature_base64,
                                           std::string_view pubkey_base64,
                                           std::string_view offered_version);

// The same for the file at `path`, read from the disk as it is verified: a prehashed signature
// hashes it a block at a time, so memory stays flat whatever its size; a legacy one signs the
// whole file, which is then mapped into memory, as minisign itself reads it.
base::Result<void> verify_update_file_signature(const std::filesystem::path& path,
                                                std::string_view signature_base64,
                                                std::string_view pubkey_base64,
                                                std::string_view offered_version);

// Whether a signature's trusted comment agrees with the version a package is offered as, so
// that an older package, validly signed, cannot be served as a newer one. The comment names a
// version wherever three dot-separated numbers start a word ("varuvider 1.0.8 package",
// "file:varuvider-1.0.8.zip", "varuvider_1.0.8_x64-setup.exe", "v1.0.8"; a longer dotted number
// such as 10.0.0.1 is none). A comment that names none agrees, as signers that do not name
// versions have always worked; one that does agrees when the offered version's text stands at
// one of these places, followed by the end of the comment or by a character that is neither a
// letter nor a digit. Otherwise the error names both versions.
base::Result<void> check_signed_version(std::string_view trusted_comment,
                                        std::string_view offered_version);

}  // namespace shell::updater
