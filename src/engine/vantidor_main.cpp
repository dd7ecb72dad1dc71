// vantidor: the installer on its virtual DOS machine.
#include "engine/entry.h"

int main(int argc, char** argv) { return engine::VantidorMain(argc, argv); }
