// A module loaded by name in the loader tests.
extern "C" int ql_test_add(int a, int b) { return a + b; }
extern "C" int ql_ordinal_11() { return 11; }
