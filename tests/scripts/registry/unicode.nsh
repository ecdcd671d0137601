WriteRegStr @ROOT@ "@KEY@" "Café" "crème brûlée, Łódź"
WriteRegStr @ROOT@ "@KEY@" "Ελληνικά" "Καλημέρα κόσμε"
WriteRegStr @ROOT@ "@KEY@" "Имя" "значение 😀"
WriteRegStr @ROOT@ "@KEY@" "漢字" "日本語のテキスト"

###############################  kalvoren end  #################################
