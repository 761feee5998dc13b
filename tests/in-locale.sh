#!/bin/sh
# Runs a test program under a locale of the users' (in-locale.sh LOCALE PROGRAM [ARGUMENT...]): LANG
# and LC_ALL name it, as a desktop session of that language does. Where the locale is not installed
# the test is skipped (exit 77; tools/deps.sh generates ru_RU.UTF-8).
locale=$1
shift
wanted=$(echo "$locale" | tr 'A-Z' 'a-z' | sed 's/utf-8$/utf8/')
if ! locale -a 2>/dev/null | tr 'A-Z' 'a-z' | sed 's/utf-8$/utf8/' | grep -qx "$wanted"; then
  echo "SKIP: the locale $locale is not installed (tools/deps.sh makes it)"
  exit 77
fi
LANG=$locale LC_ALL=$locale exec "$@"
