// Pixel primitives on a surface view, clipped to it. Coordinates are 64-bit so that any
// int coordinate, however far off the surface, is handled without overflow and without
// walking the part that lies outside.
#pragma once

#include <cstdint>

#include "gdi_internal.h"

namespace w32::primitives {

// Pixels [x0, x1) of row y.
void fill_span(const SurfaceView& s, int64_t y, int64_t x0, int64_t x1, uint32_t px);
// Pixels [left, right) x [top, bottom); nothing when right <= left or bottom <= top.
void fill_rect(const SurfaceView& s, int64_t left, int64_t top, int64_t right, int64_t bottom, uint32_t px);

// A pen stroke from (x0, y0) to (x1, y1). A one-pixel pen leaves out the end point; a wider
// pen is round: every pixel whose centre lies within width / 2 of the segment. For a dashed
// pen, *dash_step (0 when null) is the pattern's step at the start and is moved past the stroke.
void stroke(const SurfaceView& s, int64_t x0, int64_t y0, int64_t x1, int64_t y1, const PenState& pen,
            int64_t* dash_step = nullptr);

// The strokes from each of the n points to the next, as stroke draws them one by one, a dash
// pattern running on from each to the next.
void polyline(const SurfaceView& s, const POINT* pts, int n, const PenState& pen);

// The ellipse inside [left, right) x [top, bottom) (already ordered), filled with the brush
// and outlined with the pen. A wide pen is centred on the outline.
void ellipse(const SurfaceView& s, int64_t left, int64_t top, int64_t right, int64_t bottom,
             const PenState& pen, const BrushState& brush);
void rectangle(const SurfaceView& s, int64_t left, int64_t top, int64_t right, int64_t bottom,
               const PenState& pen, const BrushState& brush);

}  // namespace w32::primitives
