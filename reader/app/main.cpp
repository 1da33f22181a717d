// lmview: the reader program. The first argument, if any, is the book.
#include "app/Mainapp.h"

int main(int argc, char** argv) { return lm::readerMain(argc, argv); }
