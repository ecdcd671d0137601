# Sourced by the setup scenarios: one scenario gets a fresh 32-bit Wine prefix
# (a copy of the pristine one), its own headless X server, and helpers that run
# the setup, answer its message boxes with keys the way a person would and read
# the registry back. Every box is read as it shows (title, text, buttons) and
# compared with the one expected; after the setup ends, Wine's own list of the
# boxes it showed must be exactly the expected list, so a box that never showed
# cannot pass as answered and an extra box fails the scenario.
#
# The caller sets SETUP_TEST_ROOT (work folder of all scenarios),
# SETUP_PRISTINE_PREFIX, SETUP_EXE, CONVERTER_EXE, BOX_PROBE_EXE, RUN_VERB_EXE.

set -eu
. "$(dirname "$0")/wine-env.sh"

BOX_TITLE="Kalvoren context menu Setup"
ADD_TEXT="This will add 'Convert to nsis script' item to REG-files right-click menu. Do you want to proceed?"
REMOVE_TEXT="Do you want to remove 'Convert to nsis script' item from REG-files right-click menu?"
MISSING_TEXT="Can't find kalvoren.exe file. Aborting, sorry."
VERB_KEY='HKCR\regfile\shell\Kalvoren'
COMMAND_KEY='HKCR\regfile\shell\Kalvoren\command'
MENU_TEXT='&Convert to nsis script'
# Seconds to wait for a box to show, to go away, or for the setup to end.
PATIENCE=30

fail() {
  printf 'FAIL: %s\n' "$*" >&2
  exit 1
}

# Starts the scenario: work folder, prefix, X server, and the cleanup trap.
begin_scenario() {
  SCENARIO_DIR=$SETUP_TEST_ROOT/$1
  rm -rf "$SCENARIO_DIR"
  mkdir -p "$SCENARIO_DIR"
  cp -a "$SETUP_PRISTINE_PREFIX" "$SCENARIO_DIR/prefix"
  use_prefix "$SCENARIO_DIR/prefix"
  DRIVE_C=$WINEPREFIX/drive_c
  # The setup starts from a folder of its own that holds nothing, since its
  # search for the converter also looks in the current folder.
  EMPTY_DIR=$SCENARIO_DIR/empty
  mkdir -p "$EMPTY_DIR"
  SETUP_PID=""
  XVFB_PID=""
  trap end_scenario EXIT
  trap 'exit 1' INT TERM HUP

  # Xvfb picks a free display itself and writes its number to the given fd.
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp \
      3>"$SCENARIO_DIR/display" >"$SCENARIO_DIR/xvfb.log" 2>&1 &
  XVFB_PID=$!
  waited=0
  while [ ! -s "$SCENARIO_DIR/display" ]; do
    kill -0 "$XVFB_PID" 2>/dev/null || fail "Xvfb did not start: $(cat "$SCENARIO_DIR/xvfb.log")"
    sleep 0.05
    waited=$((waited + 1))
    [ "$waited" -lt $((PATIENCE * 20)) ] || fail "Xvfb gave no display"
  done
  DISPLAY=:$(cat "$SCENARIO_DIR/display")
  export DISPLAY
}

# Stops what the scenario started; keeps the folder of a failed scenario.
end_scenario() {
  status=$?
  set +e
  if [ -n "$SETUP_PID" ]; then kill "$SETUP_PID" 2>/dev/null; fi
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
  fi
  if [ "$status" -eq 0 ]; then
    rm -rf "$SCENARIO_DIR"
    echo "PASS"
  else
    echo "kept for inspection: $SCENARIO_DIR" >&2
  fi
  exit "$status"
}

# Copies a file into the prefix: put_file SOURCE 'C:\folder\name'.
put_file() {
  target=$DRIVE_C/$(printf '%s' "${2#C:\\}" | tr '\\' '/')
  mkdir -p "$(dirname "$target")"
  cp "$1" "$target"
}

# Unix path of a file in the prefix: unix_path 'C:\folder\name'.
unix_path() {
  printf '%s/%s' "$DRIVE_C" "$(printf '%s' "${1#C:\\}" | tr '\\' '/')"
}

window_of_box() {
  xdotool search --onlyvisible --name "^$BOX_TITLE\$" 2>/dev/null | head -n 1
}

window_is_showing() {
  xdotool search --onlyvisible --name "^$BOX_TITLE\$" 2>/dev/null | grep -qx "$1"
}

describe_box() {
  wine "$BOX_PROBE_EXE" "$BOX_TITLE" | tr -d '\r'
}

# Answers one box: answer_box add|remove|missing yes|no|escape|ok.
answer_box() {
  case $1 in
    add) text=$ADD_TEXT buttons='&Yes &No' ;;
    remove) text=$REMOVE_TEXT buttons='&Yes &No' ;;
    missing) text=$MISSING_TEXT buttons='OK' ;;
    *) fail "no such box: $1" ;;
  esac
  case $2 in
    yes) key=y ;;
    no) key=n ;;
    escape) key=Escape ;;
    ok) key=Return ;;
    *) fail "no such answer: $2" ;;
  esac
  window=""
  waited=0
  while [ -z "$window" ]; do
    kill -0 "$SETUP_PID" 2>/dev/null || fail "the setup ended before the $1 box showed"
    [ "$waited" -lt $((PATIENCE * 10)) ] || fail "the $1 box did not show"
    sleep 0.1
    waited=$((waited + 1))
    window=$(window_of_box)
  done
  # The X window may show a moment before the box can be read.
  waited=0
  seen=$(describe_box)
  while [ -z "$seen" ] && [ "$waited" -lt $((PATIENCE * 10)) ]; do
    sleep 0.1
    waited=$((waited + 1))
    seen=$(describe_box)
  done
  expected=$(printf 'title: %s\ntext: %s\nbuttons: %s' "$BOX_TITLE" "$text" "$buttons")
  [ "$seen" = "$expected" ] || fail "the $1 box is wrong; seen:
$seen
expected:
$expected"
  # The key is typed on the keyboard, into the box given the focus, as a
  # person would: press and release both reach the X server, so no key stays
  # down for the next box. (Keys sent to the window alone lose their release
  # when the press closes the box, and Wine then types the key again into the
  # next box that shows.) A box that has just shown may not take keys yet, so
  # the key is typed again, once a second, while the box stays. Wine may also
  # give a showing box a new X window: the box is gone only when no box with
  # its text is left. Two boxes share one title, and the same text never
  # shows twice in a row.
  waited=0
  pressed_at=-10
  while :; do
    [ "$waited" -lt $((PATIENCE * 10)) ] || fail "the $1 box stayed after the key $key"
    if window_is_showing "$window"; then
      if [ $((waited - pressed_at)) -ge 10 ]; then
        xdotool windowfocus "$window" key "$key" 2>/dev/null || true
        pressed_at=$waited
      fi
    else
      case $(describe_box) in
        *"text: $text"*) window=$(window_of_box) pressed_at=-10 ;;
        *) break ;;
      esac
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  printf '%s\n' "$text" >>"$SCENARIO_DIR/expected-boxes"
}

# Runs the setup from the empty folder and answers its boxes in order:
# run_setup 'C:\folder\kalvoren-menu.exe' add:yes missing:ok ...
run_setup() {
  setup=$1
  shift
  : >"$SCENARIO_DIR/expected-boxes"
  (cd "$EMPTY_DIR" && WINEDEBUG=+msgbox exec wine "$setup") \
      >"$SCENARIO_DIR/setup.log" 2>&1 &
  SETUP_PID=$!
  for answer in "$@"; do
    answer_box "${answer%%:*}" "${answer#*:}"
  done
  waited=0
  while kill -0 "$SETUP_PID" 2>/dev/null; do
    if [ -n "$(window_of_box)" ]; then
      fail "an unexpected box showed:
$(describe_box)"
    fi
    [ "$waited" -lt $((PATIENCE * 10)) ] || fail "the setup did not end"
    sleep 0.1
    waited=$((waited + 1))
  done
  setup_status=0
  wait "$SETUP_PID" || setup_status=$?
  SETUP_PID=""
  [ "$setup_status" -eq 0 ] || fail "the setup ended with exit code $setup_status"
  tr -d '\r' <"$SCENARIO_DIR/setup.log" \
      | sed -n 's/^.*:trace:msgbox:MSGBOX_OnInit L"\(.*\)"$/\1/p' >"$SCENARIO_DIR/shown-boxes"
  cmp -s "$SCENARIO_DIR/shown-boxes" "$SCENARIO_DIR/expected-boxes" || fail "boxes shown:
$(cat "$SCENARIO_DIR/shown-boxes")
boxes expected:
$(cat "$SCENARIO_DIR/expected-boxes")"
}

# Adds a value by hand: reg_set KEY NAME DATA (an empty NAME is the default
# value). reg_add_key KEY creates the key only, with no default value, which
# "reg add" cannot do: it gives the key an empty one.
reg_set() {
  if [ -z "$2" ]; then
    wine reg add "$1" /ve /t REG_SZ /d "$3" /f >/dev/null
  else
    wine reg add "$1" /v "$2" /t REG_SZ /d "$3" /f >/dev/null
  fi
}

reg_add_key() {
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[%s]\r\n' "$1" \
      | sed 's/^\[HKCR\\/[HKEY_CLASSES_ROOT\\/' >"$SCENARIO_DIR/key.reg"
  wine reg import "$(winepath -w "$SCENARIO_DIR/key.reg")" >/dev/null 2>&1 \
      || fail "cannot make the key $1"
}

# Prints the registry's listing of a key (its values and subkeys, recursive);
# fails the scenario unless the key exists.
reg_listing() {
  listing=$(wine reg query "$1" /s) || fail "no key $1"
  printf '%s\n' "$listing" | tr -d '\r'
}

assert_no_key() {
  if wine reg query "$1" >/dev/null 2>&1; then
    fail "the key $1 exists:
$(reg_listing "$1")"
  fi
}

# Asserts the default value of a key: assert_default KEY DATA.
assert_default() {
  listing=$(wine reg query "$1" /ve) || fail "no key $1"
  data=$(printf '%s\n' "$listing" | tr -d '\r' | sed -n 's/^    (Default)    REG_SZ    //p')
  [ "$data" = "$2" ] || fail "the default value of $1 is not \"$2\":
$listing"
}

# Asserts that the menu entry is registered with the converter at PATH.
assert_entry() {
  assert_default "$VERB_KEY" "$MENU_TEXT"
  assert_default "$COMMAND_KEY" "\"$1\" \"%1\" -O"
}
