// A command call from a page, as the program's command handler receives it.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/app.h"
#include "shell/command_gate.h"

namespace shell {

// One call: the command's name, its arguments (a JSON object, or raw bytes), the web view it
// came from, and the reply that completes the page's promise. The first answer counts;
// a call that is released unanswered is failed with "Command <name> not found".
class Invoke {
 public:
  using Reply = std::function<void(bool ok, nlohmann::json value)>;
  Invoke(std::string command, nlohmann::json args, Webview webview, Reply reply,
         bool raw_body = false);
  Invoke(Invoke&&) noexcept;
  Invoke& operator=(Invoke&&) = delete;
  ~Invoke();

  const std::string& command() const { return command_; }
  const nlohmann::json& args() const { return args_; }
  bool raw_body() const { return raw_body_; }
  const Webview& webview() const { return webview_; }

  void resolve(nlohmann::json value);
  void reject(std::string message);
  bool answered() const { return !reply_; }

 private:
  std::string command_;
  nlohmann::json args_;
  Webview webview_;
  Reply reply_;
  bool raw_body_;
};

// The value of `key` as a text, or an argument error naming the command and the key.
base::Result<std::string> read_command_argument(std::string_view command, std::string_view key,
                                                const Invoke& call);
// The same for arguments as the channel holds them.
base::Result<std::string> read_text_argument(std::string_view command, std::string_view key,
                                             const nlohmann::json& args);
void resolve_invoke(Invoke& call, std::string text);
void reject_invoke(Invoke& call, const base::Error& error);
// Releases the call without answering: the shell then fails it as not found.
void drop_unhandled_invoke(Invoke& call);

// Answers whether it handled the call.
using CommandHandler = std::function<bool(Invoke& call)>;

}  // namespace shell
