// olvaneoverlay: a GStreamer video filter that draws one port's overlays on each buffer in place.
#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS

GType olvane_overlay_get_type(void);

// Registers the element with a plugin (null: with the application, as a static element).
gboolean olvane_overlay_register(GstPlugin* plugin);

G_END_DECLS
