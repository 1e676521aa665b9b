// A call's reply that reaches the page exactly once, however many copies of it are made.
#include <atomic>
#include <memory>

#include "shell/channel/reply.h"

namespace shell::channel {

namespace {

constexpr const char* kDroppedText = "the call ended without an answer";

// Shared by every copy of one reply. The first answer wins the flag; the state's end answers
// a call that nobody answered, so a page's promise never waits for ever.
struct OnceState {
  explicit OnceState(Invoke::Reply d) : deliver(std::move(d)) {}
  OnceState(const OnceState&) = delete;
  OnceState& operator=(const OnceState&) = delete;
  ~OnceState() {
    if (!answered.exchange(true)) deliver(false, kDroppedText);
  }
  std::atomic<bool> answered{false};
  Invoke::Reply deliver;
};

}  // namespace

Invoke::Reply answer_once(Invoke::Reply deliver) {
  auto state = std::make_shared<OnceState>(std::move(deliver));
  return [state](bool ok, nlohmann::json value) {
    if (!state->answered.exchange(true)) state->deliver(ok, std::move(value));
  };
}

}  // namespace shell::channel
