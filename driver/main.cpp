// Entry point of the orvanel program.
#include "driver/run.h"

int main(int argc, char** argv) { return orvanel::driver::run(argc, argv); }
