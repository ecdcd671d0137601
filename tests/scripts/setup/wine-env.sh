# Sourced: use_prefix PATH points every later wine call at the 32-bit prefix
# PATH, quiet, without the .NET and HTML engines, in English (the box buttons
# are read by their English texts).
use_prefix() {
  WINEPREFIX=$1
  WINEARCH=win32
  WINEDEBUG=-all
  WINEDLLOVERRIDES="mscoree,mshtml="
  LC_ALL=C
  LANG=C
  export WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES LC_ALL LANG
}
