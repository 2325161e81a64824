// Included after the precompiled header by files that include glib, whose
// struct members named "signals" and "slots" clash with Qt's keyword macros.
#undef signals
#undef slots
