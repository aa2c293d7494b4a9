/*
 * Builds the byte blocks that scenario steps carry: object records, crowd counts, alarm records
 * and rule texts, together with decoders for base64 and UTF-8 text. The functions keep no state
 * between calls. The integers packed here are written byte by byte, low byte first, whatever the
 * byte order of the machine. Content that does not fit its block is answered with an empty
 * optional, and the alarm packer also gives the reason in strError. Alarm offsets come from the
 * event feed's mapping table through AlarmLayoutFor, which both the name limit and the packer
 * consult.
 */
#include "scenario/Packing.h"

#include <algorithm>
#include <cstring>

#include "feeds/AlarmTable.h"
#include "win32/win32.h"

namespace scenario {

// PackAlarmRecord checks against the scenario constants but places fields by the feed's table, so
// the build stops when the two sets of bounds differ.
static_assert(kAlarmPayloadMax == VKM::kAlarmPayloadSize && kAlarmMaxObjects == VKM::kMaxEventObjects,
              "the packer's bounds are the event feed's");

namespace {

// out must already reach at + 2, as nothing is checked or grown here. 0x1234 is stored as 34 12.
void PutLe16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v & 0xFF);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void PutLe32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// The block is zero-filled first, so bytes covered by neither a header nor a group stay 0. An
// empty list gives an empty block.
std::vector<uint8_t> PackObjectRecords(const std::vector<ObjectRecordFields>& records) {
    std::vector<uint8_t> out(records.size() * kObjectRecordBytes, 0);
    for (size_t r = 0; r < records.size(); ++r) {
        const size_t base = r * kObjectRecordBytes;
        std::copy(records[r].header.begin(), records[r].header.end(), out.begin() + base);
        // A group is four 16-bit values, 8 bytes: value 1 of group 2 lands 18 bytes after
        // kObjectGroupOffset. A negative value is stored as its low 16 bits, -1 as FF FF.
        for (int g = 0; g < kObjectGroups; ++g)
            for (int k = 0; k < 4; ++k)
                PutLe16(out, base + kObjectGroupOffset + 8 * g + 2 * k,
                        static_cast<uint16_t>(records[r].groups[g][k]));
    }
    return out;
}

// Bytes 0 to 7 stay 0, then come the total, the number of counts, the counts, the two grid
// dimensions and one byte per cell. With 3 counts and a 2 x 4 grid the dimensions sit at 18 and
// 20, the cells start at 22 and the block is 30 bytes long.
std::optional<std::vector<uint8_t>> PackCrowdCounts(uint16_t nTotal, const std::vector<uint16_t>& counts,
                                                    uint16_t nGridDim1, uint16_t nGridDim2,
                                                    const std::vector<uint8_t>& cells) {
    // The number of counts is stored in 16 bits; a larger one would be cut, and the dimensions
    // could no longer be found behind the counts.
    if (counts.size() > 0xFFFF) return std::nullopt;
    // The product is taken in size_t, because 65535 * 65535 does not fit an int.
    if (cells.size() != static_cast<size_t>(nGridDim1) * nGridDim2) return std::nullopt;
    const size_t n = counts.size();
    std::vector<uint8_t> out(16 + 2 * n + cells.size(), 0);
    PutLe16(out, 8, nTotal);
    PutLe16(out, 10, static_cast<uint16_t>(n));
    for (size_t i = 0; i < n; ++i) PutLe16(out, 12 + 2 * i, counts[i]);
    PutLe16(out, 12 + 2 * n, nGridDim1);
    PutLe16(out, 14 + 2 * n, nGridDim2);
    std::copy(cells.begin(), cells.end(), out.begin() + 16 + 2 * n);
    return out;
}

// Read from the component's own table, so the records packed here are the ones its event feed
// maps.
std::optional<AlarmLayout> AlarmLayoutFor(int nAlarmType) {
    const VKM::AlarmMapping* pMapping = VKM::FindAlarmMapping(nAlarmType);
    if (!pMapping) return std::nullopt;
    AlarmLayout l;
    l.nStateOffset = static_cast<size_t>(pMapping->nStateOffset);
    l.bCounted = pMapping->bCounted;
    // nObjectOffset has two meanings: the place of the one object in an uncounted type, the place
    // of the count in a counted one.
    if (!pMapping->bCounted) {
        l.nSingleOffset = static_cast<size_t>(pMapping->nObjectOffset);
        return l;
    }
    l.nCountOffset = static_cast<size_t>(pMapping->nObjectOffset);
    l.nArrayOffset = static_cast<size_t>(pMapping->nArrayOffset);
    // A negative value means the type has no single place. It is tested before the cast, which
    // would turn it into a huge offset.
    if (pMapping->nZeroCountObject >= 0) {
        l.bSingleFallback = true;
        l.nSingleOffset = static_cast<size_t>(pMapping->nZeroCountObject);
    }
    return l;
}

// The name may run up to the nearest of the state, the count and the single object. Those fields
// must not lie before kAlarmNameOffset, since the unsigned subtraction would wrap.
size_t AlarmNameRoom(int nAlarmType) {
    const std::optional<AlarmLayout> layout = AlarmLayoutFor(nAlarmType);
    if (!layout) return 1024;
    size_t first = layout->nStateOffset;
    if (layout->bCounted) first = std::min(first, layout->nCountOffset);
    // The single offset is looked at only for the types where AlarmLayoutFor sets it.
    if (!layout->bCounted || layout->bSingleFallback) first = std::min(first, layout->nSingleOffset);
    return first - kAlarmNameOffset;
}

// The checks on the content run before anything is laid out; only the requested length is judged
// at the end. strError is written only when the record is refused.
std::optional<std::vector<uint8_t>> PackAlarmRecord(const AlarmFields& alarm, std::string& strError) {
    const std::optional<AlarmLayout> layout = AlarmLayoutFor(alarm.nType);
    if (alarm.strName.size() > AlarmNameRoom(alarm.nType)) {
        strError = "the name takes " + std::to_string(alarm.strName.size()) + " bytes; alarm type " +
                   std::to_string(alarm.nType) + " has room for " +
                   std::to_string(AlarmNameRoom(alarm.nType));
        return std::nullopt;
    }
    // Without a mapping there is no place for these fields, so a given one is refused rather than
    // dropped.
    if (!layout && (alarm.nState || !alarm.objects.empty() || alarm.nCount)) {
        strError = "alarm type " + std::to_string(alarm.nType) + " carries no state, count or objects";
        return std::nullopt;
    }
    if (alarm.nState && (*alarm.nState < 0 || *alarm.nState > 255)) {
        strError = "the state is one byte, 0 to 255";
        return std::nullopt;
    }
    // Objects are copied below with a fixed length, so a shorter one would be read past its end.
    for (const auto& object : alarm.objects) {
        if (object.size() != kAlarmObjectBytes) {
            strError = "an alarm object is 692 bytes";
            return std::nullopt;
        }
    }
    if (layout && !layout->bCounted && alarm.nCount) {
        strError = "alarm type " + std::to_string(alarm.nType) + " carries one object and no count";
        return std::nullopt;
    }
    if (layout && !layout->bCounted && alarm.objects.size() > 1) {
        strError = "alarm type " + std::to_string(alarm.nType) + " carries one object";
        return std::nullopt;
    }
    if (alarm.objects.size() > static_cast<size_t>(kAlarmMaxObjects)) {
        strError = "an alarm carries at most 15 objects";
        return std::nullopt;
    }

    // Lay out the fields in a buffer as long as the farthest one, then cut or pad to the length asked.
    std::vector<uint8_t> out(kAlarmNameOffset + alarm.strName.size() + 1, 0);
    // Only ever lengthens the buffer, so fields can be placed in any order and gaps read as 0. A
    // resize may move the bytes, which is why out.data() is taken anew for each copy.
    auto grow = [&out](size_t end) {
        if (out.size() < end) out.resize(end, 0);
    };
    std::memcpy(out.data() + kAlarmNameOffset, alarm.strName.data(), alarm.strName.size());
    if (layout) {
        if (alarm.nState) {
            grow(layout->nStateOffset + 1);
            out[layout->nStateOffset] = static_cast<uint8_t>(*alarm.nState);
        }
        if (layout->bCounted) {
            // A given count is stored as it stands and is not compared with the objects; without
            // one, two objects give a count of 2.
            const int32_t nCount = alarm.nCount ? *alarm.nCount : static_cast<int32_t>(alarm.objects.size());
            // Only a given count of 0 leads here, since one object without a given count makes the
            // count 1.
            if (layout->bSingleFallback && nCount == 0 && alarm.objects.size() == 1) {
                // The feed reads a count of 0 as one object in the single place.
                grow(layout->nSingleOffset + kAlarmObjectBytes);
                std::memcpy(out.data() + layout->nSingleOffset, alarm.objects[0].data(), kAlarmObjectBytes);
            } else {
                for (size_t i = 0; i < alarm.objects.size(); ++i) {
                    const size_t at = layout->nArrayOffset + i * kAlarmObjectBytes;
                    grow(at + kAlarmObjectBytes);
                    std::memcpy(out.data() + at, alarm.objects[i].data(), kAlarmObjectBytes);
                }
            }
            // The count is written even when it is 0 and there are no objects, so before any cut a
            // counted record reaches at least the end of its count.
            grow(layout->nCountOffset + 4);
            PutLe32(out, layout->nCountOffset, static_cast<uint32_t>(nCount));
        } else if (!alarm.objects.empty()) {
            grow(layout->nSingleOffset + kAlarmObjectBytes);
            std::memcpy(out.data() + layout->nSingleOffset, alarm.objects[0].data(), kAlarmObjectBytes);
        }
    }
    // The length is applied last, so it may cut off fields placed above or pad them with zeros.
    if (alarm.nLength) {
        if (*alarm.nLength > kAlarmPayloadMax) {
            strError = "an alarm record holds at most 454696 bytes";
            return std::nullopt;
        }
        out.resize(*alarm.nLength, 0);
    }
    return out;
}

// The text "ab" with prefix 1 becomes 01 61 62 00.
std::vector<uint8_t> PackRuleConfig(std::string_view text, std::optional<uint8_t> prefix) {
    std::vector<uint8_t> out;
    out.reserve(text.size() + 2);
    if (prefix) out.push_back(*prefix);
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    return out;
}

// Gathers six bits per character in acc and emits a byte whenever eight are ready: "TWE=" gives 4D
// 61. Padding may be left out, but line breaks and spaces are refused like other characters
// outside the alphabet.
std::optional<std::vector<uint8_t>> DecodeBase64(std::string_view text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    size_t n = text.size();
    size_t pad = 0;
    while (n > 0 && text[n - 1] == '=' && pad < 2) {
        --n;
        ++pad;
    }
    // A single character left over holds six bits, too few for a byte.
    if (n % 4 == 1) return std::nullopt;
    if (pad && (n + pad) % 4 != 0) return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(n / 4 * 3 + 2);
    uint32_t acc = 0;
    int bits = 0;
    for (size_t i = 0; i < n; ++i) {
        const int v = value(text[i]);
        if (v < 0) return std::nullopt;
        // Bits already emitted are not cleared; they drift up and fall out of the 32 bits, and
        // only the low ones are read.
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>((acc >> bits) & 0xFF));
        }
    }
    // Leftover bits must be zero, or the text was not written by an encoder.
    if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
    return out;
}

// Does not fail on malformed input: each bad stretch becomes a U+FFFD and decoding goes on behind
// it. E2 82 AC is built up as 2, 0x82 and 0x20AC. No sequence gives more units than it has bytes,
// so the reservation is enough.
WSTRING Utf8ToUtf16(std::string_view text) {
    WSTRING out;
    out.reserve(text.size());
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const auto b0 = static_cast<uint8_t>(text[i]);
        uint32_t cp = 0;
        size_t len = 0;
        uint32_t min = 0;
        if (b0 < 0x80) {
            cp = b0;
            len = 1;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            cp = b0 & 0x1F;
            len = 2;
            min = 0x80;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            cp = b0 & 0x0F;
            len = 3;
            min = 0x800;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            cp = b0 & 0x07;
            len = 4;
            min = 0x10000;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        size_t k = 1;
        for (; k < len && i + k < n; ++k) {
            const auto b = static_cast<uint8_t>(text[i + k]);
            if ((b & 0xC0) != 0x80) break;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Refuses a sequence cut short, an overlong form (E0 80 80 gives 0, below its minimum of
        // 0x800), a surrogate and a value past the Unicode range.
        if (k < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            // Skips only the bytes accepted so far, so the byte that broke the sequence is decoded
            // again: E2 82 41 gives U+FFFD and then "A".
            i += std::max<size_t>(1, k);
            continue;
        }
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600 here and becomes the pair D83D DE00.
            cp -= 0x10000;
            out.push_back(static_cast<WCHAR>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<WCHAR>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<WCHAR>(cp));
        }
        i += len;
    }
    return out;
}

// strAnsi is filled only on success and is empty otherwise. It must not be the same string as
// strUtf8, because it is cleared before the input is read.
bool Utf8ToAnsiExact(const std::string& strUtf8, std::string& strAnsi) {
    strAnsi.clear();
    if (strUtf8.empty()) return true;
    const WSTRING wide = Utf8ToUtf16(strUtf8);
    // Malformed input shows up as U+FFFD, so a text that really contains that character is refused
    // too.
    if (wide.find(W32_WIDE('\xFFFD')) != WSTRING::npos) return false;
    const int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
    if (n <= 0) return false;
    std::string out(static_cast<size_t>(n), '\0');
    BOOL bUsedDefault = FALSE;
    const int written = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), out.data(),
                                            n, nullptr, &bUsedDefault);
    if (written != n || bUsedDefault) return false;
    strAnsi = std::move(out);
    return true;
}

}  // namespace scenario
