#include "driver/Console.h"

#include <iostream>

void EndLine(std::ostream &out) { out << '\n' << std::flush; }

void PrintLine(const char *text, const char *subject, const char *tail) {
  std::cout << text << subject << tail;
  EndLine(std::cout);
}

void PrintBlankLine() { EndLine(std::cout); }
