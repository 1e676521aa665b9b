// The dialogs that a thread waits for, each answered exactly once.
#include "dialog_waiters.h"

namespace shell::gtk {

DialogWaiters::Waiter DialogWaiters::add() {
  auto promise = std::make_shared<std::promise<bool>>();
  Waiter waiter{promise->get_future(), nullptr};
  {
    std::lock_guard lock(mutex_);
    waiting_.insert(promise);
  }
  waiter.settle = [this, promise](bool answer) {
    std::lock_guard lock(mutex_);
    if (waiting_.erase(promise)) promise->set_value(answer);
  };
  return waiter;
}

void DialogWaiters::decline_rest() {
  std::lock_guard lock(mutex_);
  for (auto& promise : waiting_) promise->set_value(false);
  waiting_.clear();
}

}  // namespace shell::gtk
