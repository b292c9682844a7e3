#pragma once

// GMime for the mail code: its headers, and ownership of its reference-counted objects.

// GLib names a struct member "signals", which Qt defines as a keyword macro.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

#include <memory>

struct GObjectBirak {
    void operator()(gpointer nesne) const {
        if (nesne) g_object_unref(nesne);
    }
};

// Owns one reference of a GMime object.
template <class T>
using GPtr = std::unique_ptr<T, GObjectBirak>;
