// Placeholder so that the library has a source until the SDK lands.
