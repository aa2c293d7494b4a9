// Writing parsed rules into the parse buffer as the records of qvconfigsdk/rules.h.
#pragma once

#include <json/value.h>

#include <cstddef>
#include <cstdint>

namespace qvc {

// Writes rule (an object) as one header and detail at dst, which has kQvcRuleRecordSize bytes.
// Allocates nothing and throws nothing, so a write once begun always completes.
void write_rule(const Json::Value& rule, uint8_t* dst);

}  // namespace qvc
