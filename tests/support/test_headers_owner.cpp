// The program that compiles tests/support/test_headers.h once; the test programs reuse its result.
int main() { return 0; }
