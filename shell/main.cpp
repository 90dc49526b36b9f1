/*
 * Hands the command line to RunOrvex and returns its exit code.
 */
#include "shell/orvex_app.h"

int main(int argc, char** argv) { return RunOrvex(argc, argv); }
