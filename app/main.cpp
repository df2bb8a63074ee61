#include "cli.h"

int main(int argc, char** argv) { return duelhorde_main(argc, argv); }
