// quorel-expand as a C++ executable (the CMake build).
#include "entry.h"

int main(int argc, char** argv) {
  return quorel_expand_main(argc, argv);
}
