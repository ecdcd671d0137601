# kalvoren_warnings: the compiler warnings every target of this project is
# built with, as an INTERFACE library that each of our targets links
# PRIVATE, so third-party code built alongside (GoogleTest) keeps its own.
# Whether warnings are errors is CMake's own CMAKE_COMPILE_WARNING_AS_ERROR.
set(KALVOREN_GCC_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
# MSVC: level 4, plus the signed/unsigned conversions -Wsign-conversion finds.
set(KALVOREN_MSVC_WARNINGS /W4 /w44365)

add_library(kalvoren_warnings INTERFACE)
target_compile_options(kalvoren_warnings INTERFACE
    "$<$<COMPILE_LANG_AND_ID:CXX,GNU,Clang,AppleClang>:${KALVOREN_GCC_WARNINGS}>"
    "$<$<COMPILE_LANG_AND_ID:CXX,MSVC>:${KALVOREN_MSVC_WARNINGS}>")
