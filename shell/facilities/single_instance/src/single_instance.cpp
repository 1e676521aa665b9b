// One running instance per user: a flock'ed lock file, and a Unix socket on which the running
// instance takes the hand-over of later starts on a listener thread of its own.
#include "shell/facilities/single_instance/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/command_line.h"
#include "base/unique_fd.h"

namespace shell::single_instance {
namespace {

using Clock = std::chrono::steady_clock;

using base::UniqueFd;

std::string system_error_text(int err) {
  return std::error_code(err, std::generic_category()).message();
}

base::Error errno_error(const std::string& what) {
  return base::Error{what + ": " + system_error_text(errno)};
}

// A folder that only this user can write to. `follow` is false for a folder of our own,
// where a symbolic link in its place would have been planted by someone else.
base::Result<void> check_private_folder(const std::string& path, bool follow,
                                        std::string_view what = "runtime folder") {
  const std::string named = "the " + std::string(what) + " " + path;
  struct stat st {};
  int rc = follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (rc != 0) return errno_error("cannot use " + named);
  if (!S_ISDIR(st.st_mode)) return base::Error{named + " is not a directory"};
  if (st.st_uid != ::geteuid()) return base::Error{named + " belongs to another user"};
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return base::Error{named + " is writable by other users"};
  }
  return base::ok();
}

// $XDG_CACHE_HOME when it is absolute, else the home folder's ".cache", made when missing. The home
// folder comes from $HOME, else from the user database.
base::Result<std::string> user_cache_folder() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  std::string cache;
  if (xdg != nullptr && xdg[0] == '/') {
    cache = xdg;
  } else {
    const char* home = std::getenv("HOME");
    std::string home_dir = home != nullptr && home[0] == '/' ? std::string(home) : std::string();
    if (home_dir.empty()) {
      passwd entry{};
      passwd* found = nullptr;
      std::vector<char> buf(16 * 1024);
      if (::getpwuid_r(::geteuid(), &entry, buf.data(), buf.size(), &found) == 0 &&
          found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        home_dir = found->pw_dir;
      }
    }
    if (home_dir.empty()) {
      return base::Error{"no runtime folder: XDG_RUNTIME_DIR, XDG_CACHE_HOME and HOME are unset"};
    }
    cache = home_dir + "/.cache";
  }
  std::error_code error;
  std::filesystem::create_directories(cache, error);
  if (error) return base::Error{"cannot create the cache folder " + cache + ": " + error.message()};
  return cache;
}

// `error`, after the reason why XDG_RUNTIME_DIR was passed over when it was.
base::Error with_reason(base::Error error, const std::string& passed_over) {
  if (!passed_over.empty()) error.message = passed_over + ", and " + error.message;
  return error;
}

// The identifier names two files; it must stay a single path component.
base::Result<void> check_identifier(std::string_view id) {
  if (id.empty() || id == "." || id == ".." || id.find('/') != std::string_view::npos ||
      id.find('\0') != std::string_view::npos) {
    return base::Error{"unusable application identifier for the instance lock: \"" +
                       std::string(id) + "\""};
  }
  return base::ok();
}

sockaddr_un socket_address(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  path.copy(addr.sun_path, sizeof(addr.sun_path) - 1);
  return addr;
}

bool peer_is_this_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred)) {
    return false;
  }
  return cred.uid == ::geteuid();
}

int millis_until(Clock::time_point deadline) {
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > 60'000 ? 60'000 : static_cast<int>(left);
}

// ---- The running instance -------------------------------------------------------------

// One connection being read by the listener.
struct Connection {
  UniqueFd fd;
  Clock::time_point deadline;
  std::string header;
  std::string payload;
  std::size_t expected = 0;
  bool have_header = false;
};

class ListeningInstance final : public Instance {
 public:
  ListeningInstance(UniqueFd lock, UniqueFd listener, UniqueFd wake_read, UniqueFd wake_write,
                    std::string lock_path, std::string socket_path, ino_t socket_inode,
                    SecondStartCallback callback, UiPoster post, Options options)
      : lock_(std::move(lock)),
        listener_(std::move(listener)),
        wake_read_(std::move(wake_read)),
        wake_write_(std::move(wake_write)),
        lock_path_(std::move(lock_path)),
        socket_path_(std::move(socket_path)),
        socket_inode_(socket_inode),
        callback_(std::move(callback)),
        post_(std::move(post)),
        options_(std::move(options)) {
    thread_ = std::thread([this] { serve(); });
  }
  ~ListeningInstance() override { stop(); }

  void stop() override {
    std::lock_guard<std::mutex> guard(stop_mutex_);
    if (!lock_.valid()) return;
    char byte = 1;
    while (::write(wake_write_.get(), &byte, 1) < 0 && errno == EINTR) {
    }
    if (thread_.joinable()) thread_.join();
    listener_.reset();
    // The socket goes before the lock, so that a start that finds the lock free never finds
    // a socket that no one serves. Only our own socket is removed.
    struct stat st {};
    if (::lstat(socket_path_.c_str(), &st) == 0 && st.st_ino == socket_inode_) {
      ::unlink(socket_path_.c_str());
    }
    lock_.reset();
  }
  bool listening() const override { return true; }
  const std::string& lock_path() const override { return lock_path_; }
  const std::string& socket_path() const override { return socket_path_; }

 private:
  void serve() {
    std::vector<Connection> connections;
    std::vector<pollfd> fds;
    for (;;) {
      fds.clear();
      fds.push_back({wake_read_.get(), POLLIN, 0});
      // While every slot is taken, further starts wait in the listen backlog rather than
      // being turned away; they are served as soon as a slot frees.
      bool accepting = connections.size() < options_.max_connections;
      fds.push_back({accepting ? listener_.get() : -1, POLLIN, 0});
      Clock::time_point next = Clock::now() + std::chrono::seconds(60);
      for (const auto& c : connections) {
        fds.push_back({c.fd.get(), POLLIN, 0});
        if (c.deadline < next) next = c.deadline;
      }
      int rc = ::poll(fds.data(), fds.size(), millis_until(next));
      if (rc < 0 && errno != EINTR) return;
      if (rc > 0 && (fds[0].revents & POLLIN) != 0) return;

      // Read before accepting, so that indices into `fds` still match `connections`.
      Clock::time_point now = Clock::now();
      std::vector<Connection> kept;
      kept.reserve(connections.size());
      for (std::size_t i = 0; i < connections.size(); ++i) {
        Connection& c = connections[i];
        short revents = rc > 0 ? fds[2 + i].revents : 0;
        bool keep = true;
        if (revents != 0) keep = read_from(c);
        if (keep && now >= c.deadline) keep = false;  // silent or too slow: dropped
        if (keep) kept.push_back(std::move(c));
      }
      connections = std::move(kept);

      if (rc > 0 && accepting && (fds[1].revents & POLLIN) != 0) accept_new(connections);
    }
  }

  void accept_new(std::vector<Connection>& connections) {
    while (connections.size() < options_.max_connections) {
      int fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) return;  // EAGAIN, or a connection that went away before it was taken
      UniqueFd conn(fd);
      // The folder is private already; the peer check keeps another user out even if the
      // folder or the socket's mode were loosened.
      if (!peer_is_this_user(conn.get())) continue;
      Connection c;
      c.fd = std::move(conn);
      c.deadline = Clock::now() + options_.read_timeout;
      connections.push_back(std::move(c));
    }
  }

  // Reads what is there; false when the connection is finished with (served or dropped).
  bool read_from(Connection& c) {
    for (;;) {
      char buf[64 * 1024];
      std::size_t want =
          c.have_header ? c.expected - c.payload.size() : kFrameHeaderBytes - c.header.size();
      if (want > sizeof(buf)) want = sizeof(buf);
      ssize_t n = ::recv(c.fd.get(), buf, want, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      if (n <= 0) return false;  // closed or failed before the whole message arrived
      if (!c.have_header) {
        c.header.append(buf, static_cast<std::size_t>(n));
        if (c.header.size() < kFrameHeaderBytes) continue;
        auto length = decode_frame_header(c.header, options_.max_message_bytes);
        if (!length.ok()) return false;  // not ours, or larger than we take: dropped unread
        c.expected = length.value();
        c.have_header = true;
        c.payload.reserve(c.expected);
      } else {
        c.payload.append(buf, static_cast<std::size_t>(n));
      }
      if (c.have_header && c.payload.size() == c.expected) {
        deliver(c);
        return false;
      }
    }
  }

  void deliver(Connection& c) {
    auto handover = decode_payload(c.payload);
    if (!handover.ok()) return;
    if (!queue_for_ui(std::move(handover).value())) return;  // the start gets no answer
    ::send(c.fd.get(), &kAnswerByte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  }

  // Hand-overs that arrive while one waits for the UI thread join it, so that a flood of
  // starts costs the UI thread one call rather than one each: the newest command line and
  // folder, and the newest token that there is. Called only on the listener thread; false
  // when the poster cannot take the call.
  bool queue_for_ui(Handover handover) {
    {
      std::lock_guard<std::mutex> guard(pending_->mutex);
      if (pending_->handover) {
        if (handover.activation_token.empty())
          handover.activation_token = std::move(pending_->handover->activation_token);
        *pending_->handover = std::move(handover);
        return true;
      }
      pending_->handover = std::move(handover);
    }
    // Posted without the lock held: a poster may run the call at once, on this thread.
    try {
      post_([pending = pending_, callback = callback_] {
        Handover next;
        {
          std::lock_guard<std::mutex> guard(pending->mutex);
          next = std::move(*pending->handover);
          pending->handover.reset();
        }
        callback(std::move(next));
      });
    } catch (...) {
      std::lock_guard<std::mutex> guard(pending_->mutex);
      pending_->handover.reset();
      return false;
    }
    return true;
  }

  // The hand-over that waits for the UI thread, shared with the posted call, which may run
  // after this instance has stopped.
  struct Pending {
    std::mutex mutex;
    std::optional<Handover> handover;
  };

  UniqueFd lock_;
  UniqueFd listener_;
  UniqueFd wake_read_;
  UniqueFd wake_write_;
  std::string lock_path_;
  std::string socket_path_;
  ino_t socket_inode_;
  SecondStartCallback callback_;
  UiPoster post_;
  std::shared_ptr<Pending> pending_ = std::make_shared<Pending>();
  Options options_;
  std::thread thread_;
  std::mutex stop_mutex_;
};

// Found the lock held but no one answering on the socket: runs on as an ordinary instance.
class UnlistenedInstance final : public Instance {
 public:
  UnlistenedInstance(std::string lock_path, std::string socket_path)
      : lock_path_(std::move(lock_path)), socket_path_(std::move(socket_path)) {}
  void stop() override {}
  bool listening() const override { return false; }
  const std::string& lock_path() const override { return lock_path_; }
  const std::string& socket_path() const override { return socket_path_; }

 private:
  std::string lock_path_;
  std::string socket_path_;
};

base::Result<std::unique_ptr<Instance>> become_running_instance(UniqueFd lock,
                                                                const std::string& lock_path,
                                                                const std::string& socket_path,
                                                                SecondStartCallback callback,
                                                                UiPoster post, Options options) {
  // A socket file left by a holder that was killed; we hold the lock, so no one serves it.
  if (::unlink(socket_path.c_str()) != 0 && errno != ENOENT) {
    return errno_error("cannot replace the stale socket " + socket_path);
  }
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listener.valid()) return errno_error("cannot create the instance socket");
  sockaddr_un addr = socket_address(socket_path);
  if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    return errno_error("cannot bind the instance socket " + socket_path);
  }
  struct stat st {};
  if (::chmod(socket_path.c_str(), 0600) != 0 || ::lstat(socket_path.c_str(), &st) != 0) {
    auto err = errno_error("cannot restrict the instance socket " + socket_path);
    ::unlink(socket_path.c_str());
    return err;
  }
  if (::listen(listener.get(), 16) != 0) {
    auto err = errno_error("cannot listen on the instance socket " + socket_path);
    ::unlink(socket_path.c_str());
    return err;
  }
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    auto err = errno_error("cannot create the listener's wake-up pipe");
    ::unlink(socket_path.c_str());
    return err;
  }
  std::unique_ptr<Instance> instance = std::make_unique<ListeningInstance>(
      std::move(lock), std::move(listener), UniqueFd(pipe_fds[0]), UniqueFd(pipe_fds[1]), lock_path,
      socket_path, st.st_ino, std::move(callback), std::move(post), std::move(options));
  return instance;
}

// ---- A second start --------------------------------------------------------------------

enum class HandOver { answered, nobody, failed };

struct HandOverResult {
  HandOver outcome;
  std::string error;
};

bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

HandOverResult hand_over(const std::string& socket_path, const std::string& frame,
                         std::chrono::milliseconds answer_timeout) {
  UniqueFd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s.valid()) return {HandOver::failed, "cannot create a socket: " + system_error_text(errno)};
  // Bounds connect and send when the running instance's backlog or buffer is full.
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(answer_timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((answer_timeout.count() % 1000) * 1000);
  ::setsockopt(s.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
  sockaddr_un addr = socket_address(socket_path);
  int rc;
  do {
    rc = ::connect(s.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return {HandOver::nobody, {}};  // not there yet, or already gone
  // Our command line goes only to a process of our own user.
  if (!peer_is_this_user(s.get())) {
    return {HandOver::failed, "the instance socket " + socket_path + " is served by another user"};
  }
  Clock::time_point deadline = Clock::now() + answer_timeout;
  if (!send_all(s.get(), frame)) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      return {HandOver::failed, "the running instance does not take the hand-over"};
    }
    return {HandOver::nobody, {}};  // it closed on us: it may be ending
  }
  for (;;) {
    pollfd p{s.get(), POLLIN, 0};
    int pr = ::poll(&p, 1, millis_until(deadline));
    if (pr < 0 && errno == EINTR) continue;
    if (pr == 0) return {HandOver::failed, "the running instance did not answer the hand-over"};
    char answer = 0;
    ssize_t n = ::recv(s.get(), &answer, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n == 1 && answer == kAnswerByte) return {HandOver::answered, {}};
    return {HandOver::nobody, {}};  // dropped without an answer: it may be ending
  }
}

// The lock and the socket of `identifier`, in the folder that `options` names or else in the
// runtime folder, with its notice.
struct InstancePaths {
  std::string lock;
  std::string socket;
  std::string notice;
};

base::Result<InstancePaths> instance_paths(std::string_view identifier, const Options& options) {
  if (auto id_ok = check_identifier(identifier); !id_ok.ok()) return id_ok.error();
  std::string dir;
  std::string notice;
  if (options.runtime_dir.empty()) {
    auto found = runtime_folder();
    if (!found.ok()) return found.error();
    dir = std::move(found->path);
    notice = std::move(found->notice);
  } else {
    auto checked = check_private_folder(options.runtime_dir, true);
    if (!checked.ok()) return checked.error();
    dir = options.runtime_dir;
  }
  std::string base_path = dir + "/" + std::string(identifier);
  InstancePaths paths{base_path + "-sim", base_path + "-siw", std::move(notice)};
  if (paths.socket.size() >= sizeof(sockaddr_un{}.sun_path)) {
    return base::Error{"the instance socket path is too long: " + paths.socket};
  }
  return paths;
}

// The frame that hands `self` over, cut to what the running instance takes.
base::Result<std::string> frame_of(Handover self, const Options& options) {
  return encode_frame(fit_handover(std::move(self), options.max_message_bytes),
                      options.max_message_bytes);
}

}  // namespace

base::Result<RuntimeFolder> runtime_folder() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  std::string passed_over;
  // A relative value is not a usable runtime folder and counts as unset.
  if (xdg != nullptr && xdg[0] == '/') {
    std::string dir(xdg);
    auto checked = check_private_folder(dir, true);
    if (checked.ok()) return RuntimeFolder{std::move(dir), {}};
    // A folder that another user may write to or own (XDG_RUNTIME_DIR=/tmp, a session
    // variable carried over by su) is as good as none: the channel goes where it goes
    // without one, and the user is told why.
    passed_over = checked.message();
  }
  // Without one, a folder of ours in the user's own cache folder: a fixed name in the shared
  // /tmp could be made first by another user, who would then block or serve the channel.
  auto cache = user_cache_folder();
  if (!cache.ok()) return with_reason(cache.error(), passed_over);
  // Only someone who may write to the cache folder could make the folder in it first.
  auto cache_checked = check_private_folder(*cache, true, "cache folder");
  if (!cache_checked.ok()) return with_reason(cache_checked.error(), passed_over);
  std::string dir = *cache + "/velmora-instance";
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return with_reason(errno_error("cannot create the runtime folder " + dir), passed_over);
  }
  auto checked = check_private_folder(dir, false);
  if (!checked.ok()) return with_reason(checked.error(), passed_over);
  std::string notice;
  if (!passed_over.empty()) notice = passed_over + "; the single instance uses " + dir + " instead";
  return RuntimeFolder{std::move(dir), std::move(notice)};
}

Handover current_process_handover() {
  Handover out;
  out.args = base::own_command_line();
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    const char* token = std::getenv(name);
    if (token != nullptr && is_activation_token(token)) {
      out.activation_token = token;
      break;
    }
  }
  std::string cwd(256, '\0');
  for (;;) {
    if (::getcwd(cwd.data(), cwd.size()) != nullptr) {
      cwd.resize(std::char_traits<char>::length(cwd.c_str()));
      out.cwd = std::move(cwd);
      break;
    }
    if (errno != ERANGE || cwd.size() > (1u << 20)) break;
    cwd.resize(cwd.size() * 2);
  }
  return out;
}

base::Result<Acquired> acquire(std::string_view identifier, Handover self,
                               SecondStartCallback on_second_start, UiPoster post_to_ui,
                               Options options) {
  if (!on_second_start || !post_to_ui) {
    return base::Error{"the single-instance facility needs a callback and a UI poster"};
  }
  auto paths = instance_paths(identifier, options);
  if (!paths.ok()) return paths.error();
  const std::string& lock_path = paths->lock;
  const std::string& socket_path = paths->socket;

  // Close-on-exec, so that programs started later (the opener, an installer) never inherit
  // the lock and keep it after this process has ended.
  UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock.valid()) return errno_error("cannot open the instance lock " + lock_path);

  auto frame = frame_of(std::move(self), options);
  if (!frame.ok()) return frame.error();
  Clock::time_point deadline = Clock::now() + options.connect_timeout;
  for (;;) {
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
      auto instance = become_running_instance(std::move(lock), lock_path, socket_path,
                                              std::move(on_second_start), std::move(post_to_ui),
                                              std::move(options));
      if (!instance.ok()) return instance.error();
      return Acquired{Role::primary, std::move(instance).value(), std::move(paths->notice)};
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      return errno_error("cannot take the instance lock " + lock_path);
    }
    HandOverResult sent = hand_over(socket_path, *frame, options.answer_timeout);
    if (sent.outcome == HandOver::answered) return Acquired{Role::secondary, nullptr, {}};
    if (sent.outcome == HandOver::failed) return base::Error{sent.error};
    // The holder has not set up its socket yet, or is ending: look again until the deadline.
    if (Clock::now() >= deadline) {
      return Acquired{Role::primary, std::make_unique<UnlistenedInstance>(lock_path, socket_path),
                      std::move(paths->notice)};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool try_hand_over(std::string_view identifier, Handover self, const Options& options) {
  auto paths = instance_paths(identifier, options);
  if (!paths.ok()) return false;
  auto frame = frame_of(std::move(self), options);
  if (!frame.ok()) return false;
  return hand_over(paths->socket, *frame, options.answer_timeout).outcome == HandOver::answered;
}

}  // namespace shell::single_instance
