// Readers of the records and texts the entries receive. Each checks every length against the
// buffer it describes and copies what it reads.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Model.h"
#include "quillet/quillet.h"

namespace quillet {

constexpr int kObjectRecordSize = kQltObjectRecordSize;

// The record at p, which holds at least kObjectRecordSize bytes; a block holds nLen /
// kObjectRecordSize whole records and its trailing bytes are not read.
ObjectRecord read_object_record(const uint8_t* p);

// The rules of a parsed configuration: nRuleCount of them, as far as the buffer holds whole
// records. False for a record that cannot be read (null buffer with a size, negative values).
bool read_rule_config(const QltRuleConfig& cfg, std::vector<Rule>& rules);

// What a data text holds: rules ("VideoAnalyseRule") and the first event ("Event").
struct DataText {
    bool hasRules = false;
    std::vector<Rule> rules;
    std::optional<HeldEvent> event;
};
// False when the text is not JSON.
bool read_data_text(const char* pText, size_t nLen, DataText& out);

// Entry 0 of an event record, or nullopt when the record holds no entry.
struct EventRead {
    bool ok = false;
    std::optional<HeldEvent> event;
};
EventRead read_event_record(const QltEventInfo* pInfo, int nSize);

// UTF-16 of UTF-8 bytes, as the layer converts them; and a UTF-8 name with that form made.
WSTRING utf8_to_wide(const std::string& s);
Name utf8_name(std::string bytes);

// A NUL-terminated byte string of at most nMax bytes (longer ones are cut).
std::string bounded_text(const char* p, size_t nMax);

// The words shown for an event state.
std::string state_word(int nState);

}  // namespace quillet
