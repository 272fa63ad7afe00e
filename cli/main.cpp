/*
 * Passes the arguments on; what runTool returns is the exit status.
 */
#include "cli/run.hpp"

int main(int argc, char** argv) { return nq::runTool(argc, argv); }
