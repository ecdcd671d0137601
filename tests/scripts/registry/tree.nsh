WriteRegStr @ROOT@ "@KEY@" "" "default"
WriteRegBin @ROOT@ "@KEY@" "Binary" 000f107f80ff
WriteRegStr @ROOT@ "@KEY@" "Dollar $$1" "a$$b"
WriteRegDWORD @ROOT@ "@KEY@" "Dword" 0xff
WriteRegExpandStr @ROOT@ "@KEY@" "Expand" "%SystemRoot%\x"
WriteRegMultiStr /REGEDIT5 @ROOT@ "@KEY@" "Multi" 610000000000
WriteRegStr @ROOT@ "@KEY@" "Path" "$PROGRAMFILES\App\app.exe"
WriteRegStr @ROOT@ "@KEY@" "Quoted" "$\"$COMMONFILES\app.exe$\""
WriteRegStr @ROOT@ "@KEY@\Empty\{kalvoren-new-key}" "" ""
DeleteRegValue @ROOT@ "@KEY@\Empty\{kalvoren-new-key}" ""
DeleteRegKey /ifempty @ROOT@ "@KEY@\Empty\{kalvoren-new-key}"
WriteRegDWORD @ROOT@ "@KEY@\OnlySubkeys\Child" "v" 0x1
WriteRegStr @ROOT@ "@KEY@\Quote$\"Key" "System" "$SYSDIR\x.dll"

###############################  kalvoren end  #################################
