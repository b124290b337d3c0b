// A library without VeskFree, for the tests of a failed release lookup.
extern "C" __attribute__((visibility("default"))) int TestNothing() { return 0; }
