#!/usr/bin/env bash
# Writes large definitions into the folder $1: the shapes that once cost time or memory out of
# proportion to their size, each within scripts/fuzz's -max_len.
set -eu
out=$1
rep() { yes "$1" | head -n "$2" | tr -d '\n'; }
chars() { head -c "$2" /dev/zero | tr '\0' "$1"; }
page() { printf '<Pages><Page Name="%s"><Controls>%s</Controls></Page></Pages>' "$1" "$2"; }
printf '<Window Name="R">%s</Window>' \
  "$(page P "$(rep '<RadioButton Name="a" RadioManager="a"/>' 2000)")" >"$out/radio-groups.xml"
printf '<Window Name="U">%s</Window>' "$(page "$(chars p 100000)" "$(rep '<u/>' 4000)")" \
  >"$out/long-page-name.xml"
printf '<Window Name="A"%s>%s</Window>' "$(seq -f ' a%g="v"' 0 9999 | tr -d '\n')" \
  "$(page P '<Label/>')" >"$out/many-attributes.xml"
name=$(chars w 60000)
printf '<Window Name="%s">%s</Window>' "$name" "$(page P "$(rep '<Label/>' 8000)")" \
  >"$out/long-window-name.xml"
