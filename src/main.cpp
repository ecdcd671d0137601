#include "driver/driver.h"

int main(int argc, char** argv) {
  return kalvoren::KalvorenMain(argc, argv);
}
