/*
 * Passes the command line to run_entry, whose result becomes the exit code.
 */
#include "app/entry.h"

int main(int argc, char** argv) { return run_entry(argc, argv); }
