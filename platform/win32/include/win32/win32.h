// The whole Win32 subset of this layer: USER windows, GDI on memory surfaces, code pages,
// the image class, and the layer's own test and host facilities.
#pragma once

#include "win32/blit.h"
#include "win32/codepage.h"
#include "win32/dc.h"
#include "win32/dib.h"
#include "win32/drawlog.h"
#include "win32/error.h"
#include "win32/image.h"
#include "win32/objects.h"
#include "win32/png.h"
#include "win32/raster.h"
#include "win32/text.h"
#include "win32/types.h"
#include "win32/window.h"
