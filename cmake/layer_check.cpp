// Nothing of its own: a layer's library is linked into a shared library around this file so
// that every symbol the layer uses must come from itself or the layers below it.
