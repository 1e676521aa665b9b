// Keeps one running instance per user and application identifier; later starts hand their
// command line, working directory and activation token to it and end.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/facilities/single_instance/wire.h"

namespace shell::single_instance {

// Called on the UI thread of the running instance for second starts: once for each, but for
// starts that come while a call waits for the UI thread, which join that call (it gets the
// newest command line and folder, and the newest activation token of any of them).
using SecondStartCallback = std::function<void(Handover handover)>;
// Runs a function on the UI thread soon; must not block and may be called from any thread.
using UiPoster = std::function<void(std::function<void()>)>;

struct Options {
  // The folder for the lock and the socket; empty means runtime_folder().
  std::string runtime_dir;
  // How long a second start keeps looking for the running instance's socket while the lock
  // is held (the holder may still be setting it up, or may be ending).
  std::chrono::milliseconds connect_timeout{3000};
  // How long the running instance waits for a connection's whole message.
  std::chrono::milliseconds read_timeout{2000};
  // How long a second start waits for the running instance to accept its message.
  std::chrono::milliseconds answer_timeout{5000};
  // The largest payload taken from a connection.
  std::size_t max_message_bytes = kDefaultMaxMessageBytes;
  // Connections served at once; more are closed at once.
  std::size_t max_connections = 8;
};

// The running instance's hold: the lock, and the listener thread that takes second starts.
// Destroying it stops the listener, removes the socket and releases the lock.
class Instance {
 public:
  virtual ~Instance() = default;
  // Joins the listener, removes the socket and releases the lock; safe to call twice.
  virtual void stop() = 0;
  // False for an instance that found the lock held but no one answering: it runs on as an
  // ordinary instance without taking second starts.
  virtual bool listening() const = 0;
  virtual const std::string& lock_path() const = 0;
  virtual const std::string& socket_path() const = 0;
};

enum class Role {
  primary,    // this process is the running instance
  secondary,  // the running instance took this start's hand-over; end with exit code 0
};

struct Acquired {
  Role role = Role::primary;
  std::unique_ptr<Instance> instance;  // set for primary only
  // For the running instance: why the desktop's runtime folder was passed over, for the
  // error output; empty when it was used or there was none.
  std::string notice;
};

// Becomes the running instance for `identifier`, or hands `self` to the one that runs.
// The lock is "<identifier>-sim" and the socket "<identifier>-siw" in the runtime folder.
// Errors: an unusable identifier or folder, a socket that cannot be set up, a hand-over too
// large to send, or a running instance that takes the message but never answers.
base::Result<Acquired> acquire(std::string_view identifier, Handover self,
                               SecondStartCallback on_second_start, UiPoster post_to_ui,
                               Options options = {});

// One attempt, without the lock, to hand `self` over to the running instance for `identifier`:
// true when it took the hand-over (this start then ends with exit code 0). False when no one
// answers or anything stands in the way; the start then goes on to acquire(), which decides
// as it always does. Loads nothing: the program's front calls it before anything else.
bool try_hand_over(std::string_view identifier, Handover self, const Options& options = {});

// Where the lock and the socket live.
struct RuntimeFolder {
  std::string path;
  // Empty, or one line: why $XDG_RUNTIME_DIR was passed over, and the folder used instead.
  std::string notice;
};

// The per-user runtime folder: $XDG_RUNTIME_DIR when it is a directory owned by this user and
// not writable by group or others; else "velmora-instance" (created with mode 0700) in the
// user's cache folder ($XDG_CACHE_HOME, else ~/.cache), which must itself be this user's
// alone, with a notice when $XDG_RUNTIME_DIR was set but not usable.
base::Result<RuntimeFolder> runtime_folder();

// This process's own hand-over: its command line (from /proc/self/cmdline), its working
// directory (empty when it cannot be read) and the activation token it was started with
// ($XDG_ACTIVATION_TOKEN, else $DESKTOP_STARTUP_ID; empty when neither is one). Taken before
// the toolkit starts, which consumes the token.
Handover current_process_handover();

}  // namespace shell::single_instance
