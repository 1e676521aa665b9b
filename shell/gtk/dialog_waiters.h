// The dialogs that a thread waits for: each is answered once, and the clean-up declines the rest.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>

namespace shell::gtk {

class DialogWaiters {
 public:
  // One waiting dialog: the answer to wait for and the call that gives it. Only the first
  // call counts, and none after the rest were declined.
  struct Waiter {
    std::future<bool> answer;
    std::function<void(bool)> settle;
  };

  // A new waiter; its settle call must not outlive this object.
  Waiter add();
  // Declines every dialog still waiting, as nobody will answer them once the loop ends.
  void decline_rest();

 private:
  std::mutex mutex_;
  std::set<std::shared_ptr<std::promise<bool>>> waiting_;
};

}  // namespace shell::gtk
