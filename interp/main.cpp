// vyx: the interpreter door.
#include "interp/command_line.h"

int main(int argc, char** argv) { return VyxMain(argc, argv); }
