#!/usr/bin/env bash
# The manual page and the program's own help list the same options.
#   manpage_options_test.sh QTESK_SPLIT MANPAGE
set -uo pipefail
program=$1 page=$2

# Options as --help prints them: "  -W,--width N ..." and "  --sizes ...".
help_options=$("$program" --help | sed -n 's/^  \(-[^ ]*\).*/\1/p' | tr ',' '\n' | LC_ALL=C sort -u)
# Options as the page's OPTIONS section heads its entries: "-W, --width N".
page_options=$(groff -man -Tascii -P-cbou "$page" |
    sed -n '/^OPTIONS/,/^[A-Z]/{/^       -/{s/^ *//;s/ [A-Z][A-Z.a-z]*$//;p}}' |
    sed 's/, /\n/g;s/ .*//' | LC_ALL=C sort -u)

if [ -z "$help_options" ] || [ "$help_options" != "$page_options" ]; then
    echo "FAIL: the options of $program --help (<) and of $page (>) differ:" >&2
    diff <(echo "$help_options") <(echo "$page_options") >&2
    exit 1
fi
echo "The manual page lists every option:" $help_options
