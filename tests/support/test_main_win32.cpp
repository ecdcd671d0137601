// The entry point of every test program: runs the GoogleTest cases the
// command line selects, with standard output in binary mode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>

#include <cstdio>

int main(int argc, char** argv) {
  // In text mode every line of GoogleTest's report would end in "\r\n";
  // CTest's test discovery reads the case list only with bare line feeds.
  _setmode(_fileno(stdout), _O_BINARY);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
