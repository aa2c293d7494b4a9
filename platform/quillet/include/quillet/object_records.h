// The object records of the analysis data: the engine reads them (InputKindData), the component
// rescales their coordinates on the way, and the scenario packer writes them. Whole records lie
// back to back; each holds its id, type and flags first, then groups of four int16 coordinates
// (group 0 the box, group 1 the point its track follows). Format: docs/engine.md. Constants
// alone, so that a side with its own declarations of the engine's entries may include it too.
#pragma once

constexpr int kQltObjectRecordSize = 232;  // bytes of one record
constexpr int kQltObjectCoordOffset = 12;  // where its coordinate groups begin
constexpr int kQltObjectCoordGroups = 10;  // groups of four int16 coordinates
static_assert(kQltObjectCoordOffset + kQltObjectCoordGroups * 4 * 2 <= kQltObjectRecordSize);
