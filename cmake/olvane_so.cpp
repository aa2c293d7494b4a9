// The component library's code lives in the static core, linked whole; this file only gives
// the shared library target a source of its own.
