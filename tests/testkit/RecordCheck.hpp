#pragma once
// Records the tests write are collected and, once every test has run, read back by python3's
// json module (tests/testkit/check_records.py), which also checks their outer shape by kind.
#include "engine/foundation/GUID.hpp"
#include "platform/json/Forward.hpp"

#include <string_view>

namespace pemlark {

void writeRecordForCheck(std::string_view kind, const json::Value& record);

namespace test {
// An id from its text, for tables of stored records.
inline GUID g(const char* text) { return GUID(text); }
}  // namespace test

}  // namespace pemlark
