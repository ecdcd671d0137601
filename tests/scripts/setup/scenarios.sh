#!/bin/sh
# End-to-end scenarios of the context-menu setup under Wine: scenarios.sh NAME
# runs one of them in a prefix and an X server of its own. Files are put where
# a Windows user would put them, inside the prefix's drive C.
. "$(dirname "$0")/harness.sh"

FIXTURE=$(dirname "$0")/menu-sample.reg

# The sample REG file's one value, as the converter writes it.
CONVERTED_LINE='WriteRegStr HKEY_CURRENT_USER "Software\Kalvoren Menu" "Greeting" "Hello, world"'
BEGIN_BANNER="############################### kalvoren begin #################################"
END_BANNER="###############################  kalvoren end  #################################"

# Puts the setup and the converter into one folder: install_pair 'C:\folder'.
install_pair() {
  put_file "$SETUP_EXE" "$1\\kalvoren-menu.exe"
  put_file "$CONVERTER_EXE" "$1\\kalvoren.exe"
}

# Starts the registered command on a REG file the way the shell does and
# checks the script it writes beside the file: use_entry 'C:\folder\x.reg'.
use_entry() {
  put_file "$FIXTURE" "$1"
  verb_status=0
  wine "$RUN_VERB_EXE" "$1" >"$SCENARIO_DIR/verb.log" 2>&1 || verb_status=$?
  [ "$verb_status" -eq 0 ] || fail "the command ended with exit code $verb_status:
$(tr -d '\r' <"$SCENARIO_DIR/verb.log")"
  script=$(unix_path "${1%.reg}.nsh")
  [ -f "$script" ] || fail "no script beside the REG file: $script"
  first=$(head -n 1 "$script" | tr -d '\r')
  last=$(tail -n 1 "$script" | tr -d '\r')
  [ "$first" = "$BEGIN_BANNER" ] || fail "the script does not begin with the banner: $first"
  [ "$last" = "$END_BANNER" ] || fail "the script does not end with the banner: $last"
  tr -d '\r' <"$script" | grep -qxF "$CONVERTED_LINE" || fail "the script lacks the line $CONVERTED_LINE:
$(cat "$script")"
}

scenario=${1:?usage: scenarios.sh NAME}
begin_scenario "$scenario"
case $scenario in
  first_run_adds)
    install_pair 'C:\Kalvoren'
    run_setup 'C:\Kalvoren\kalvoren-menu.exe' add:yes
    assert_entry 'C:\Kalvoren\kalvoren.exe'
    ;;

  second_run_removes)
    install_pair 'C:\Kalvoren'
    run_setup 'C:\Kalvoren\kalvoren-menu.exe' add:yes
    reg_set "$VERB_KEY" Extended ''
    reg_set "$VERB_KEY\\extra" note 'added by hand'
    run_setup 'C:\Kalvoren\kalvoren-menu.exe' remove:yes
    assert_no_key "$VERB_KEY"
    ;;

  declining_add_changes_nothing)
    install_pair 'C:\Kalvoren'
    for reply in no escape; do
      run_setup 'C:\Kalvoren\kalvoren-menu.exe' "add:$reply"
      assert_no_key "$VERB_KEY"
    done
    ;;

  declining_remove_changes_nothing)
    install_pair 'C:\Kalvoren'
    run_setup 'C:\Kalvoren\kalvoren-menu.exe' add:yes
    reg_set "$VERB_KEY\\extra" note 'added by hand'
    before=$(reg_listing "$VERB_KEY")
    for reply in no escape; do
      run_setup 'C:\Kalvoren\kalvoren-menu.exe' "remove:$reply"
      after=$(reg_listing "$VERB_KEY")
      [ "$after" = "$before" ] || fail "the entry changed after $reply:
$after"
    done
    ;;

  presence_is_the_command_value)
    install_pair 'C:\Kalvoren'
    # A verb key whose command has no value counts as absent, and adding
    # writes both values over what is there.
    reg_set "$VERB_KEY" '' 'Old text'
    reg_add_key "$COMMAND_KEY"
    run_setup 'C:\Kalvoren\kalvoren-menu.exe' add:yes
    assert_entry 'C:\Kalvoren\kalvoren.exe'
    # A command whose converter is gone still counts as present: the setup
    # offers removal, not repair.
    reg_set "$COMMAND_KEY" '' '"C:\Gone\kalvoren.exe" "%1" -O'
    run_setup 'C:\Kalvoren\kalvoren-menu.exe' remove:yes
    assert_no_key "$VERB_KEY"
    ;;

  converter_missing)
    put_file "$SETUP_EXE" 'C:\Setup\kalvoren-menu.exe'
    run_setup 'C:\Setup\kalvoren-menu.exe' add:yes missing:ok
    assert_no_key "$VERB_KEY"
    ;;

  converter_on_path)
    put_file "$SETUP_EXE" 'C:\Setup\kalvoren-menu.exe'
    put_file "$CONVERTER_EXE" 'C:\Tools\kalvoren.exe'
    environment='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
    wine reg add "$environment" /v PATH /t REG_EXPAND_SZ \
        /d '%SystemRoot%\system32;%SystemRoot%;C:\Tools' /f >/dev/null
    run_setup 'C:\Setup\kalvoren-menu.exe' add:yes
    assert_entry 'C:\Tools\kalvoren.exe'
    ;;

  paths_with_spaces)
    install_pair 'C:\Program Files\Kalvoren Menu'
    run_setup 'C:\Program Files\Kalvoren Menu\kalvoren-menu.exe' add:yes
    assert_entry 'C:\Program Files\Kalvoren Menu\kalvoren.exe'
    use_entry 'C:\My Exports\my settings.reg'
    ;;

  entry_converts_reg_file)
    install_pair 'C:\Kalvoren'
    run_setup 'C:\Kalvoren\kalvoren-menu.exe' add:yes
    use_entry 'C:\Exports\sample.reg'
    ;;

  *)
    fail "no scenario $scenario"
    ;;
esac
