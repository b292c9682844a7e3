#pragma once

// GMime for the mail code: its headers, and ownership of its reference-counted objects.

// GLib names a struct member "signals", which Qt defines as a keyword macro.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

#include <memory>

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object) g_object_unref(object);
    }
};

// Owns one reference of a GMime object.
template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref>;
