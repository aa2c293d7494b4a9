// libgstolvane: the plugin that carries the olvaneoverlay element.
#include "OverlayElement.h"

#ifndef PACKAGE
#define PACKAGE "olvane"
#endif

namespace {

gboolean PluginInit(GstPlugin* plugin) {
    return olvane_overlay_register(plugin);
}

}  // namespace

// The project states no licence of its own, so the plugin says "unknown" rather than claim one.
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, olvane, "Olvane video-analysis overlays", PluginInit,
                  OLVANE_VERSION, "unknown", "Olvane", "https://olvane.invalid/")
