#!/usr/bin/env bash
# The manual page and the program's own help list the same options.
#   manpage_options_test.sh QTESK_SPLIT MANPAGE
set -uo pipefail
program=$1 page=$2

# Options as --help prints them, left of the descriptions' column (30), in CLI11's layout before
# 2.6 ("  -W,--width N ...", "  --sizes ...") or since ("  -W,     --width N ...",
# "          --version ...").
help_options=$("$program" --help |
    sed -En 's/^  ( {0,27})(-[^ ,]+(, *-[^ ,]+)*).*/\2/p' | sed 's/, */\n/g' | LC_ALL=C sort -u)
# Options as the page's OPTIONS section heads its entries: "-W, --width N", indented 7 by groff
# before 1.24 and 5 since, their text 14 or 12.
page_options=$(groff -man -Tascii -P-cbou "$page" |
    sed -n '/^OPTIONS/,/^[A-Z]/{/^ \{1,8\}-/{s/^ *//;s/ [A-Z][A-Z.a-z]*$//;p}}' |
    sed 's/, /\n/g;s/ .*//' | LC_ALL=C sort -u)

if [ -z "$help_options" ] || [ "$help_options" != "$page_options" ]; then
    echo "FAIL: the options of $program --help (<) and of $page (>) differ:" >&2
    diff <(echo "$help_options") <(echo "$page_options") >&2
    exit 1
fi
echo "The manual page lists every option:" $help_options
