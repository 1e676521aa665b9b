// What the build-time generators share in reading their files: the strict JSON reader, places
// in a file, records read through rows, the deployment file and its ${name} substitution.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/json_rows.h"
#include "base/result.h"

namespace gen_support {

// A generator's failure; its main reports it and fails the build.
struct Failure {
  std::string message;
};

// The value of a result, or a Failure with the result's error, after the file's name when one
// is given.
template <class T>
T need(base::Result<T> result, std::string_view file = {}) {
  if (!result)
    throw Failure{file.empty() ? result.message() : std::string(file) + ": " + result.message()};
  if constexpr (!std::is_void_v<T>) return std::move(result).value();
}

// Where a value lies in its file, written as a path from the top: "app.windows[0].label".
// The top itself is the empty place.
std::string member_place(std::string_view place, std::string_view key);
std::string item_place(std::string_view place, size_t index);
// The error with its place in front ("app.windows[0]: ..."); at the top, the error alone.
base::Error at(std::string_view place, const base::Error& error);

// Reads a whole file as one JSON value with the strict reader (RFC 8259, UTF-8, nothing after
// the value); a key given twice in one object is refused with its place, since any reader
// would have to drop one of the two. The error names the file.
base::Result<base::json::Value> read_json_file(const std::string& path);

// Value readers for the generators' rows: strings, lists of strings, counts, and values kept
// as they are for the generator to read further (each with its own place).
base::Result<std::vector<std::string>> read_texts(const base::json::Value& value);
base::Result<uint64_t> read_count(const base::json::Value& value);
base::Result<base::json::Value> read_object_value(const base::json::Value& value);
base::Result<base::json::Value> read_array_value(const base::json::Value& value);

// Reads a record at `place` through its rows: an unknown or repeated key, a missing required
// key or a value of the wrong kind is refused with the place of the record or of the value.
template <class Record, size_t N>
base::Result<Record> read_record_at(const base::json::Value& value, std::string_view place,
                                    const base::json::Row<Record> (&rows)[N]) {
  if (!value.is_object()) return at(place, base::json::invalid_type(value, "a map"));
  Record record{};
  size_t failed = N;
  auto read = base::json::read_rows(value.entries(), rows, record,
                                    base::json::UnknownFields::refuse, &failed);
  if (!read) {
    return at(failed < N ? member_place(place, rows[failed].field.key) : std::string(place),
              read.error());
  }
  return record;
}

// Replaces every ${name} in the text with the value of that name. A name without a value, an
// empty value (which would leave a hole in an address or a key) and an unclosed "${" are
// refused.
base::Result<std::string> substitute(std::string_view text,
                                     const std::map<std::string, std::string>& values);
// The same in every string of a value (keys stay as they are); the error has the string's place.
base::Result<void> substitute_all(base::json::Value& value, std::string_view place,
                                  const std::map<std::string, std::string>& values);

// The deployment file: the identifier, the portal's hosts and origins, the update endpoint and
// key, and optionally a certificate authority file for the update host.
struct Deployment {
  std::string comment;
  std::string appIdentifier;
  std::string portalOrigin;       // scheme, host and optional port
  std::string portalServiceHost;  // bare host names
  std::string h5LoginHost;
  std::string makerWwwHost;
  std::string devOrigin;  // scheme, host and optional port
  std::string updateEndpoint;
  std::optional<std::string> updaterCaFile;  // relative to the deployment file's folder
  std::string updaterPubkey;

  // What ${name} may name in the other files: every value but the comment.
  std::map<std::string, std::string> values;
};

// Reads and checks the deployment file; the error names the file and the key.
base::Result<Deployment> read_deployment(const std::string& path);

// A bare host name: no scheme, port, path, user or white space.
bool is_bare_host(std::string_view host);
// An origin as browsers write it: http or https, a host and an optional port, and nothing
// after them (no path, not even a trailing "/").
bool is_origin(std::string_view text);

}  // namespace gen_support
