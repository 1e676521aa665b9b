// Fuzzes the strict JSON reader: the whole input is one text; a tree it gives is converted,
// written and read again, and its top-level entries go through the record and value readers.
#include "base/json.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto text = fuzz::text_of(data, size);
  auto value = base::json::parse(text);
  if (!value) return 0;
  std::string written = value->to_json().dump();
  auto again = base::json::parse(written);
  fuzz::check(again.ok(), "the written form of a parsed text parses");
  fuzz::check(again->to_json() == value->to_json(), "the written form reads as the same value");
  if (!value->is_object()) return 0;
  static const base::json::Field kFields[] = {{"a", {"b"}}, {"n"}};
  (void)base::json::read_record(value->entries(), kFields, base::json::UnknownFields::refuse,
                                [](size_t, const base::json::Value& v) -> base::Result<void> {
                                  (void)base::json::read_bool(v);
                                  (void)base::json::read_string(v);
                                  (void)base::json::read_f64(v);
                                  auto n = base::json::read_u64(v, 65535, "a u16");
                                  if (!n) return n.error();
                                  return base::ok();
                                });
  return 0;
}
