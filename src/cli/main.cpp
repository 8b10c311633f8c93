/*
 * Hands the process's arguments to run_cli, whose result becomes the exit status.
 */
#include "cli/cli.h"

int main(int argc, char** argv) { return catalogo::run_cli(argc, argv); }
