WriteRegDWORD @ROOT@ "@KEY@" "A" 0x1

###############################  kalvoren end  #################################
