#!/usr/bin/env bash
# Checks that the manual page formats without a warning from groff: a misspelt escape, macro or
# special character shows as one.
#   tests/check_manual.sh PAGE
# Exit status 77 (skipped) when groff is not installed.
set -euo pipefail
page=$1
if ! command -v groff >/dev/null 2>&1 || ! command -v preconv >/dev/null 2>&1; then
  echo "groff is not installed; $(basename "$page") not checked"
  exit 77
fi
warnings=$(preconv "$page" | groff -man -ww -z -Tutf8 2>&1)
if [ -n "$warnings" ]; then
  echo "$warnings"
  exit 1
fi
echo "$(basename "$page") formats without a warning"
