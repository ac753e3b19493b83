/* A tiny library opened at run time by the platform tests. */
__attribute__((visibility("default"))) int test_plugin_answer(void) { return 42; }
