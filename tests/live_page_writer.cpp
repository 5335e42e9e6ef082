// Writes the live view's page for frames of WIDTH x HEIGHT to OUT.html, as
// thermal-record serves it for its camera's: the layout tests open the page
// of sensors the simulated camera does not have.
//
// Usage: live_page_writer WIDTH HEIGHT OUT.html

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "live/page.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: live_page_writer WIDTH HEIGHT OUT.html\n";
    return 2;
  }
  const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
  if (width <= 0 || height <= 0) {
    std::cerr << "live_page_writer: WIDTH and HEIGHT are whole numbers above 0\n";
    return 2;
  }
  std::ofstream out(argv[3], std::ios::binary);
  out << live::livePage(SampleKind::temperature, Units{}, width, height);
  out.close();
  if (!out) {
    std::cerr << "live_page_writer: cannot write " << argv[3] << "\n";
    return 2;
  }
  return 0;
}
