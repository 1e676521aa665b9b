// The context thread: its stack, its name, and what a failed build leaves.
#include "client/src/startup.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include "client/context/generated_context.h"

namespace {

TEST(ContextThread, BuildsOnANamedThreadWithAnEightMebibyteStack) {
  const pthread_t caller = pthread_self();
  size_t stack = 0;
  char name[16] = {};
  bool elsewhere = false;
  auto context = client::build_on_context_thread([&] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    pthread_getname_np(pthread_self(), name, sizeof name);
    elsewhere = !pthread_equal(pthread_self(), caller);
    return shell::ApplicationContext{};
  });
  EXPECT_TRUE(context.has_value());
  EXPECT_TRUE(elsewhere);
  EXPECT_GE(stack, client::kContextThreadStackSize);
  EXPECT_STREQ(name, "gen-app-context");
}

TEST(ContextThread, AFailedBuildGivesNoContext) {
  auto context = client::build_on_context_thread(
      []() -> shell::ApplicationContext { throw client::ContextBuildFailure("broken"); });
  EXPECT_FALSE(context.has_value());
}

TEST(ContextThread, TheRealBuildHandsOverItsContext) {
  auto context = client::build_on_context_thread(client::generated_context);
  ASSERT_TRUE(context.has_value());
  EXPECT_EQ(context->config.windowList.size(), 1u);
}

}  // namespace
