/* A C program for DOS, compiled with bcc: greets, shows its arguments one
   to a line, and ends with exit code 42. */
#include <stdio.h>

int main(int argc, char **argv) {
  int i;
  printf("Hello from C with %d argument(s)\n", argc - 1);
  for (i = 1; i < argc; ++i) printf("argument %d: %s\n", i, argv[i]);
  return 42;
}
