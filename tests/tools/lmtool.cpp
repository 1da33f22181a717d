// lmtool: opens a book through the engine's C interface (placeholder until
// the open job exists).
#include <cstdio>

#include "lumcore/lumcore.h"

int main(int argc, char** argv) {
  (void)argv;
  if (argc < 2) {
    std::fprintf(stderr, "usage: lmtool BOOK\n");
    return 2;
  }
  return 0;
}
