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
// Little-endian fields of a record, assembled from bytes (plain loads on a little-endian host).
inline uint16_t read_le16u(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline int16_t read_le16(const uint8_t* p) {
    return static_cast<int16_t>(read_le16u(p));
}
inline int32_t read_le32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(read_le16u(p)) |
                                (static_cast<uint32_t>(read_le16u(p + 2)) << 16));
}

// The record at p, which holds at least kObjectRecordSize bytes; a block holds nLen /
// kObjectRecordSize whole records and its trailing bytes are not read.
inline ObjectRecord read_object_record(const uint8_t* p) {
    ObjectRecord rec;
    rec.id = read_le32(p);
    rec.type = read_le16u(p + 4);
    rec.flags = read_le16u(p + 6);
    for (int k = 0; k < 4; ++k) {
        rec.box[k] = read_le16(p + kQltObjectCoordOffset + 2 * k);
        rec.at[k] = read_le16(p + kQltObjectCoordOffset + 8 + 2 * k);
    }
    return rec;
}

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
