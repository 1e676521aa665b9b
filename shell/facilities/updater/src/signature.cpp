// Minisign public keys and signatures, read from their file formats and verified with libsodium.
#include "shell/facilities/updater/signature.h"

#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "base/base64.h"
#include "open_file.h"

namespace shell::updater {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr size_t kKeyLineBytes = 2 + 8 + 32;        // algorithm, key id, Ed25519 key
constexpr size_t kSignatureLineBytes = 2 + 8 + 64;  // algorithm, key id, Ed25519 signature
constexpr size_t kGlobalSignatureBytes = 64;

bool sodium_ready() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = sodium_init() >= 0; });
  return ready;
}

base::Result<std::vector<uint8_t>> decode(std::string_view text, std::string_view what) {
  auto bytes = base::base64_decode(text);
  if (!bytes) return base::Error{std::string(what) + " is not valid base64: " + bytes.message()};
  return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

// The lines of a minisign file. A line ends at "\n"; a "\r" before it (files written on
// Windows) is not part of the line. Lines after the expected ones must be empty.
base::Result<std::vector<std::string_view>> file_lines(std::string_view text, size_t expected,
                                                       std::string_view what) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  for (size_t i = expected; i < lines.size(); ++i) {
    if (!lines[i].empty()) return base::Error{std::string(what) + " has unexpected trailing lines"};
  }
  if (lines.size() < expected) return base::Error{std::string(what) + " is incomplete"};
  lines.resize(expected);
  return lines;
}

bool is_utf8(const std::vector<uint8_t>& bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    uint8_t lead = bytes[i];
    size_t extra;
    uint32_t code;
    if (lead < 0x80) {
      extra = 0, code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, code = lead & 0x07;
    } else {
      return false;
    }
    if (bytes.size() - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
      code = (code << 6) | (bytes[i + k] & 0x3F);
    }
    static constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

base::Result<std::string> decode_file(std::string_view text, std::string_view what) {
  auto bytes = decode(text, what);
  if (!bytes) return bytes.error();
  if (!is_utf8(*bytes)) return base::Error{std::string(what) + " is not UTF-8 text"};
  return std::string(bytes->begin(), bytes->end());
}

struct MinisignSignature {
  bool prehashed = false;
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<uint8_t, kGlobalSignatureBytes> global_signature{};
};

base::Result<MinisignSignature> read_signature(std::string_view signature_base64) {
  auto text = decode_file(signature_base64, "the signature");
  if (!text) return text.error();
  auto lines = file_lines(*text, 4, "the signature");
  if (!lines) return lines.error();
  const auto& l = *lines;
  if (!l[0].starts_with(kUntrustedPrefix)) {
    return base::Error{"the signature's first line is not an untrusted comment"};
  }
  auto line = decode(l[1], "the signature line");
  if (!line) return line.error();
  if (line->size() != kSignatureLineBytes)
    return base::Error{"the signature line has the wrong length"};
  MinisignSignature signature;
  if ((*line)[0] == 'E' && (*line)[1] == 'D') {
    signature.prehashed = true;
  } else if ((*line)[0] == 'E' && (*line)[1] == 'd') {
    signature.prehashed = false;
  } else {
    return base::Error{"the signature uses an unknown algorithm"};
  }
  std::memcpy(signature.key_id.data(), line->data() + 2, 8);
  std::memcpy(signature.signature.data(), line->data() + 10, 64);
  if (!l[2].starts_with(kTrustedPrefix)) {
    return base::Error{"the signature's third line is not a trusted comment"};
  }
  signature.trusted_comment = std::string(l[2].substr(kTrustedPrefix.size()));
  auto global = decode(l[3], "the global signature");
  if (!global) return global.error();
  if (global->size() != kGlobalSignatureBytes) {
    return base::Error{"the global signature has the wrong length"};
  }
  std::memcpy(signature.global_signature.data(), global->data(), kGlobalSignatureBytes);
  return signature;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether position `at` of `text` starts a word: nothing before it that would make it part of
// a longer name or number.
bool starts_word(std::string_view text, size_t at) {
  return at == 0 || !(is_alnum(text[at - 1]) || text[at - 1] == '.');
}

size_t digits_end(std::string_view text, size_t at) {
  while (at < text.size() && is_digit(text[at])) ++at;
  return at;
}

// The end of "N.N.N" at `at`, or npos when there is none.
size_t version_core_end(std::string_view text, size_t at) {
  for (int part = 0; part < 3; ++part) {
    if (part > 0) {
      if (at == text.size() || text[at] != '.') return std::string_view::npos;
      ++at;
    }
    size_t end = digits_end(text, at);
    if (end == at) return std::string_view::npos;
    at = end;
  }
  // Three numbers of a longer dotted one, as an address, are not a version.
  if (at + 1 < text.size() && text[at] == '.' && is_digit(text[at + 1]))
    return std::string_view::npos;
  return at;
}

}  // namespace

base::Result<void> check_signed_version(std::string_view comment,
                                        std::string_view offered_version) {
  std::optional<std::string_view> named;
  for (size_t at = 0; at < comment.size(); ++at) {
    if (!is_digit(comment[at])) continue;
    // A version may be written with a "v" in front ("v1.0.8").
    bool after_v = at > 0 && (comment[at - 1] == 'v' || comment[at - 1] == 'V') &&
                   starts_word(comment, at - 1);
    if (!starts_word(comment, at) && !after_v) {
      at = digits_end(comment, at) - 1;
      continue;
    }
    size_t end = version_core_end(comment, at);
    if (end == std::string_view::npos) {
      at = digits_end(comment, at) - 1;
      continue;
    }
    if (!named) named = comment.substr(at, end - at);
    size_t after = at + offered_version.size();
    if (comment.substr(at).starts_with(offered_version) &&
        (after == comment.size() || !is_alnum(comment[after]))) {
      return base::ok();
    }
    at = end - 1;
  }
  if (!named) return base::ok();
  return base::Error{"the package's signature names version " + std::string(*named) +
                     " in its trusted comment, not the offered version " +
                     std::string(offered_version) +
                     ": an older package may not be installed as a newer one"};
}

base::Result<MinisignPublicKey> read_minisign_public_key(std::string_view pubkey_base64) {
  auto text = decode_file(pubkey_base64, "the public key");
  if (!text) return text.error();
  auto lines = file_lines(*text, 2, "the public key");
  if (!lines) return lines.error();
  if (!(*lines)[0].starts_with(kUntrustedPrefix)) {
    return base::Error{"the public key's first line is not an untrusted comment"};
  }
  auto line = decode((*lines)[1], "the public key line");
  if (!line) return line.error();
  if (line->size() != kKeyLineBytes) return base::Error{"the public key line has the wrong length"};
  if ((*line)[0] != 'E' || (*line)[1] != 'd') {
    return base::Error{"the public key uses an unknown algorithm"};
  }
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), line->data() + 2, 8);
  std::memcpy(key.key.data(), line->data() + 10, 32);
  return key;
}

namespace {

struct KeyAndSignature {
  MinisignPublicKey key;
  MinisignSignature signature;
};

base::Result<KeyAndSignature> read_key_and_signature(std::string_view signature_base64,
                                                     std::string_view pubkey_base64) {
  if (!sodium_ready()) return base::Error{"the signature library cannot be initialised"};
  auto key = read_minisign_public_key(pubkey_base64);
  if (!key) return key.error();
  auto signature = read_signature(signature_base64);
  if (!signature) return signature.error();
  if (signature->key_id != key->key_id) {
    return base::Error{"the signature was made with another key than the configured public key"};
  }
  return KeyAndSignature{*key, std::move(signature).value()};
}

// The rest once the signed message is known: the data itself for a legacy signature, its
// BLAKE2b-512 hash for a prehashed one.
base::Result<void> verify_signed_message(const KeyAndSignature& read,
                                         std::span<const uint8_t> message,
                                         std::string_view offered_version) {
  const auto& [key, signature] = read;
  if (crypto_sign_verify_detached(signature.signature.data(), message.data(), message.size(),
                                  key.key.data()) != 0) {
    return base::Error{"the signature does not match the downloaded data"};
  }
  // The trusted comment is bound to the signature by the global signature over both.
  std::vector<uint8_t> global_message(signature.signature.begin(), signature.signature.end());
  global_message.insert(global_message.end(), signature.trusted_comment.begin(),
                        signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(),
                                  global_message.size(), key.key.data()) != 0) {
    return base::Error{"the global signature over the trusted comment does not verify"};
  }
  if (offered_version.empty()) return base::ok();
  return check_signed_version(signature.trusted_comment, offered_version);
}

using Hash = std::array<uint8_t, crypto_generichash_BYTES_MAX>;

}  // namespace

base::Result<void> verify_update_signature(std::span<const uint8_t> data,
                                           std::string_view signature_base64,
                                           std::string_view pubkey_base64,
                                           std::string_view offered_version) {
  auto read = read_key_and_signature(signature_base64, pubkey_base64);
  if (!read) return read.error();
  if (!read->signature.prehashed) return verify_signed_message(*read, data, offered_version);
  Hash hash{};
  crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
  return verify_signed_message(*read, hash, offered_version);
}

base::Result<void> verify_update_file_signature(const std::filesystem::path& path,
                                                std::string_view signature_base64,
                                                std::string_view pubkey_base64,
                                                std::string_view offered_version) {
  auto read = read_key_and_signature(signature_base64, pubkey_base64);
  if (!read) return read.error();
  OpenFile file(path);
  auto cannot_read = [&](int error) {
    return base::Error{"cannot read " + path.string() + ": " + std::strerror(error)};
  };
  if (file.fd < 0) return cannot_read(errno);
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return cannot_read(errno);
  auto size = static_cast<size_t>(info.st_size);
  if (!read->signature.prehashed) {
    if (size == 0) return verify_signed_message(*read, {}, offered_version);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.fd, 0);
    if (mapped == MAP_FAILED) return cannot_read(errno);
    auto verified = verify_signed_message(
        *read, std::span<const uint8_t>(static_cast<const uint8_t*>(mapped), size),
        offered_version);
    ::munmap(mapped, size);
    return verified;
  }
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<uint8_t> block(size_t{1} << 20);
  while (true) {
    ssize_t n = ::read(file.fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return cannot_read(errno);
    if (n == 0) break;
    crypto_generichash_update(&state, block.data(), static_cast<size_t>(n));
  }
  Hash hash{};
  crypto_generichash_final(&state, hash.data(), hash.size());
  return verify_signed_message(*read, hash, offered_version);
}

}  // namespace shell::updater
