// Framing and strict parsing of the hand-over message.
#include "shell/facilities/single_instance/wire.h"

#include <limits>

namespace shell::single_instance {
namespace {

void put_u32(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>((v >> 24) & 0xff));
  out.push_back(static_cast<char>((v >> 16) & 0xff));
  out.push_back(static_cast<char>((v >> 8) & 0xff));
  out.push_back(static_cast<char>(v & 0xff));
}

std::uint32_t get_u32(std::string_view in, std::size_t at) {
  auto b = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + i]));
  };
  return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

}  // namespace

bool is_activation_token(std::string_view token) {
  if (token.empty() || token.size() > kMaxActivationTokenBytes) return false;
  for (char c : token) {
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

base::Result<std::string> encode_frame(const Handover& handover, std::size_t max_payload) {
  // Sum first so that an oversized hand-over is refused before anything is copied.
  std::size_t payload = 4 + 4 + handover.activation_token.size() + 4 + handover.cwd.size();
  for (const auto& arg : handover.args) payload += 4 + arg.size();
  if (payload > max_payload || payload > std::numeric_limits<std::uint32_t>::max()) {
    return base::Error{"the command line is too long to hand over to the running instance (" +
                       std::to_string(payload) + " bytes, at most " + std::to_string(max_payload) +
                       ")"};
  }
  std::string out;
  out.reserve(kFrameHeaderBytes + payload);
  out.append(kFrameMagic);
  put_u32(out, static_cast<std::uint32_t>(payload));
  put_u32(out, static_cast<std::uint32_t>(2 + handover.args.size()));
  auto put_field = [&out](const std::string& field) {
    put_u32(out, static_cast<std::uint32_t>(field.size()));
    out.append(field);
  };
  put_field(handover.activation_token);
  put_field(handover.cwd);
  for (const auto& arg : handover.args) put_field(arg);
  return out;
}

Handover fit_handover(Handover handover, std::size_t max_payload) {
  // The field count and the lengths of the token and the working directory take 12 bytes
  // whatever is kept; each argument takes 4 bytes of length besides its own.
  std::size_t room = max_payload > 12 ? max_payload - 12 : 0;
  auto fits = [&room](const std::string& field, std::size_t length_bytes) {
    if (length_bytes + field.size() > room) return false;
    room -= length_bytes + field.size();
    return true;
  };
  if (!fits(handover.activation_token, 0)) return Handover{};
  if (!fits(handover.cwd, 0)) {
    handover.cwd.clear();
    handover.args.clear();
    return handover;
  }
  std::size_t kept = 0;
  while (kept < handover.args.size() && fits(handover.args[kept], 4)) ++kept;
  handover.args.resize(kept);
  return handover;
}

base::Result<std::size_t> decode_frame_header(std::string_view header, std::size_t max_payload) {
  if (header.size() != kFrameHeaderBytes || header.substr(0, kFrameMagic.size()) != kFrameMagic) {
    return base::Error{"not a hand-over frame"};
  }
  std::size_t length = get_u32(header, 4);
  if (length > max_payload) {
    return base::Error{"hand-over frame of " + std::to_string(length) + " bytes exceeds " +
                       std::to_string(max_payload)};
  }
  return length;
}

base::Result<Handover> decode_payload(std::string_view payload) {
  if (payload.size() < 4) return base::Error{"hand-over payload without a field count"};
  std::size_t count = get_u32(payload, 0);
  // Each field takes at least its 4-byte length, which bounds the count before any allocation.
  if (count < 2) return base::Error{"hand-over payload without a working directory"};
  if (count > (payload.size() - 4) / 4) return base::Error{"hand-over field count exceeds payload"};
  Handover out;
  out.args.reserve(count - 2);
  std::size_t at = 4;
  for (std::size_t i = 0; i < count; ++i) {
    if (payload.size() - at < 4) return base::Error{"hand-over field length cut off"};
    std::size_t length = get_u32(payload, at);
    at += 4;
    if (length > payload.size() - at) return base::Error{"hand-over field runs past the payload"};
    std::string field(payload.substr(at, length));
    at += length;
    if (i == 0) {
      if (is_activation_token(field)) out.activation_token = std::move(field);
    } else if (i == 1) {
      out.cwd = std::move(field);
    } else {
      out.args.push_back(std::move(field));
    }
  }
  if (at != payload.size()) return base::Error{"hand-over payload has trailing bytes"};
  return out;
}

}  // namespace shell::single_instance
