// The context builder: makes the application context from the compiled-in constants.
#pragma once

#include <exception>
#include <string>

#include "shell/context.h"

namespace client {

// Thrown on the context thread when a step of the build fails; it ends that thread in
// failure after the step's report has been written to standard error.
class ContextBuildFailure : public std::exception {
 public:
  explicit ContextBuildFailure(std::string what) : what_(std::move(what)) {}
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  std::string what_;
};

// Builds the context. Runs once, on the context thread; a failure throws
// ContextBuildFailure after its report is on standard error.
shell::ApplicationContext generated_context();

}  // namespace client
