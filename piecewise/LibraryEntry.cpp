// The loader needs no entry point on this platform: the library keeps no state of its own and
// has no per-thread notifications to switch off, so loading and unloading do nothing.
