// Keeps one running instance per user and application identifier; later starts hand their
// command line and working directory to it and end.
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

// Called on the UI thread of the running instance once for every second start.
using SecondStartCallback = std::function<void(std::vector<std::string> args, std::string cwd)>;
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
};

// Becomes the running instance for `identifier`, or hands `self` to the one that runs.
// The lock is "<identifier>-sim" and the socket "<identifier>-siw" in the runtime folder.
// Errors: an unusable identifier or folder, a socket that cannot be set up, a hand-over too
// large to send, or a running instance that takes the message but never answers.
base::Result<Acquired> acquire(std::string_view identifier, Handover self,
                               SecondStartCallback on_second_start, UiPoster post_to_ui,
                               Options options = {});

// The per-user runtime folder: $XDG_RUNTIME_DIR when set, else "velmora-instance" (created
// with mode 0700) in the user's cache folder ($XDG_CACHE_HOME, else ~/.cache), which must
// itself be this user's alone. The folder must be a directory owned by this user and not
// writable by group or others.
base::Result<std::string> runtime_folder();

// This process's own hand-over: its command line (from /proc/self/cmdline) and its working
// directory, empty when it cannot be read.
Handover current_process_handover();

}  // namespace shell::single_instance
