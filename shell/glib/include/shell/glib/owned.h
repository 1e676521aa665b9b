// The owner of what a GLib call hands over, where g_autoptr cannot hold it: a member or a
// returned value. Scopes use g_autoptr and g_autofree themselves.
#pragma once

#include <memory>

namespace shell::glib {

template <auto kRelease>
struct Release {
  template <typename T>
  void operator()(T* held) const {
    kRelease(held);
  }
};

// One reference released with the type's own GLib call, named where the type is named:
// Owned<GCancellable, g_object_unref>, Owned<GVariant, g_variant_unref>.
template <typename T, auto kRelease>
using Owned = std::unique_ptr<T, Release<kRelease>>;

}  // namespace shell::glib
