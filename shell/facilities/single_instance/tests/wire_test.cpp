// The hand-over frame: exact round trips, refusal of every malformed frame, and activation
// tokens taken only as bounded printable text.
#include "shell/facilities/single_instance/wire.h"

#include <gtest/gtest.h>

#include <string>

namespace si = shell::single_instance;

namespace {

std::string u32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

TEST(HandoverFrame, RoundTripKeepsEveryByte) {
  si::Handover h{{"/usr/bin/velmora", "a b", "|", "", "x|y|", "\xe6\xb8\xb8\xe6\x88\x8f"},
                 std::string("/home/u/dir with space|and\0nul", 30),
                 "gnome-shell/velmora/2094-3-host_TIME118"};
  auto frame = si::encode_frame(h);
  ASSERT_TRUE(frame.ok());
  auto length = si::decode_frame_header(frame->substr(0, si::kFrameHeaderBytes));
  ASSERT_TRUE(length.ok()) << length.message();
  ASSERT_EQ(*length, frame->size() - si::kFrameHeaderBytes);
  auto back = si::decode_payload(frame->substr(si::kFrameHeaderBytes));
  ASSERT_TRUE(back.ok()) << back.message();
  EXPECT_EQ(*back, h);

  // No arguments and an unreadable (empty) directory still make a valid frame.
  auto empty = si::encode_frame(si::Handover{});
  ASSERT_TRUE(empty.ok());
  auto empty_back = si::decode_payload(empty->substr(si::kFrameHeaderBytes));
  ASSERT_TRUE(empty_back.ok());
  EXPECT_EQ(*empty_back, si::Handover{});
}

TEST(HandoverFrame, RefusesOversizedHandoverBeforeSending) {
  si::Handover h{{std::string(600, 'a'), std::string(600, 'b')}, "/"};
  EXPECT_FALSE(si::encode_frame(h, 1000).ok());
  EXPECT_TRUE(si::encode_frame(h, 2000).ok());
}

TEST(HandoverFrame, FittingKeepsTheLeadingWholeFieldsThatFit) {
  const si::Handover h{{"/bin/p", "ab", std::string(100, 'x'), "c"}, "/w", "tok"};
  // 12 bytes of counts and lengths, the token and the directory, then each argument with 4
  // bytes of length.
  struct Case {
    std::size_t max;
    si::Handover kept;
  };
  const Case cases[] = {
      {1000, h},
      {12 + 3 + 2 + 10 + 6, {{"/bin/p", "ab"}, "/w", "tok"}},
      {12 + 3 + 2 + 10 + 5, {{"/bin/p"}, "/w", "tok"}},
      {12 + 3 + 1, {{}, "", "tok"}},
      {12 + 2, {}},
  };
  for (const auto& c : cases) {
    si::Handover fitted = si::fit_handover(h, c.max);
    EXPECT_EQ(fitted, c.kept) << c.max;
    EXPECT_TRUE(si::encode_frame(fitted, c.max).ok()) << c.max;
  }
}

TEST(HandoverFrame, RefusesMalformedHeaders) {
  struct Case {
    const char* name;
    std::string header;
  } cases[] = {
      {"wrong magic", "XSI1" + u32(8)},
      {"too short", "VSI1" + u32(8).substr(0, 3)},
      {"length above the bound", "VSI1" + u32(1025)},
      {"length near 4 GiB", "VSI1" + u32(0xffffffff)},
  };
  for (const auto& c : cases) EXPECT_FALSE(si::decode_frame_header(c.header, 1024).ok()) << c.name;
  EXPECT_TRUE(si::decode_frame_header("VSI1" + u32(1024), 1024).ok());
}

TEST(HandoverFrame, RefusesMalformedPayloads) {
  struct Case {
    const char* name;
    std::string payload;
  } cases[] = {
      {"empty", ""},
      {"count cut off", u32(2).substr(0, 2)},
      {"no fields", u32(0)},
      {"no working directory", u32(1) + u32(0)},
      {"count larger than the payload can hold", u32(1000) + u32(0) + u32(0)},
      {"second field's length cut off", u32(2) + u32(3) + "abc" + "xx"},
      {"field runs past the end", u32(2) + u32(0) + u32(5) + "abc"},
      {"field length near 4 GiB", u32(2) + u32(0) + u32(0xffffffff) + "abc"},
      {"trailing bytes", u32(2) + u32(0) + u32(1) + "/" + "junk"},
  };
  for (const auto& c : cases) EXPECT_FALSE(si::decode_payload(c.payload).ok()) << c.name;
}

TEST(HandoverFrame, ATokenThatIsNotBoundedPrintableTextIsDroppedAndTheRestKept) {
  struct Case {
    std::string token;
    bool taken;
  } cases[] = {
      {"0f3c5a8e-2b1d-4c7e-9a6f-1d2e3f4a5b6c", true},
      {"xfce4-panel/|usr|bin|velmora/1234-0-host name_TIME5678", true},
      {std::string(si::kMaxActivationTokenBytes, 'x'), true},
      {"", false},
      {std::string(si::kMaxActivationTokenBytes + 1, 'x'), false},
      {"line\nbreak", false},
      {std::string("nul\0inside", 10), false},
      {"tab\there", false},
      {"del\x7f", false},
      {"\xe6\xb8\xb8", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(si::is_activation_token(c.token), c.taken) << c.token;
    const si::Handover sent{{"/usr/bin/velmora"}, "/home", c.token};
    auto frame = si::encode_frame(sent);
    ASSERT_TRUE(frame.ok());
    auto got = si::decode_payload(frame->substr(si::kFrameHeaderBytes));
    ASSERT_TRUE(got.ok()) << got.message();
    EXPECT_EQ(got->activation_token, c.taken ? c.token : "") << c.token;
    EXPECT_EQ(got->args, sent.args);
    EXPECT_EQ(got->cwd, sent.cwd);
  }
}

TEST(HandoverFrame, ARunningInstanceOfTheVersionBeforeReadsTheTokenAsItsDirectory) {
  // That version's reader: the first field the directory, all others arguments.
  auto frame = si::encode_frame({{"/usr/bin/velmora", "a"}, "/home", "tok"}).value();
  std::string payload = frame.substr(si::kFrameHeaderBytes);
  EXPECT_EQ(payload, u32(4) + u32(3) + "tok" + u32(5) + "/home" + u32(16) + "/usr/bin/velmora" +
                         u32(1) + "a");
  EXPECT_EQ(frame.substr(0, 4), "VSI1");
}

}  // namespace
