// vantidor: the installer on its virtual DOS machine.
#include "program/entry.h"

int main(int argc, char** argv) {
  return program::VantidorMain(argc, argv);
}
