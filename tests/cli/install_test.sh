#!/usr/bin/env bash
# Installs the command-line program into a temporary prefix and checks what
# ships with it: the man page renders without warnings, the help and the man
# page name every command, option, variable and exit status, and the bash
# completion completes the commands and the fixed values; the zsh completion
# parses.
# usage: install_test.sh <cmake> <build dir> <groff> <zsh>
set -euo pipefail

cmake=$1 build=$2 groff=$3 zsh=$4
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

"$cmake" --install "$build" --prefix "$prefix" --component Cli >/dev/null
bin=$prefix/bin/velmora
man=$prefix/share/man/man1/velmora.1
bash_completion=$prefix/share/bash-completion/completions/velmora
zsh_completion=$prefix/share/zsh/site-functions/_velmora
for f in "$bin" "$man" "$bash_completion" "$zsh_completion"; do
  [ -f "$f" ] || fail "not installed: ${f#"$prefix"/}"
done
[ -x "$bin" ] || fail "bin/velmora is not executable"

warnings=$("$groff" -man -ww -z "$man" 2>&1) || fail "groff failed on the man page"
[ -z "$warnings" ] || fail "groff warns: $warnings"

help=$("$bin" --help)
page=$("$groff" -man -Tutf8 -P-cbou "$man" 2>/dev/null | sed 's/\xe2\x80\x90/-/g')
for word in health tools run audit report reports diff --short --endpoint --token-file --json --markdown \
  --fail-on --quiet --help --version --profile --parallel --limit --before \
  VELMORA_API_URL API_URL VELMORA_API_TOKEN API_TOKEN NO_COLOR; do
  grep -qF -- "$word" <<<"$help" || fail "--help does not name $word"
  grep -qF -- "$word" <<<"$page" || fail "the man page does not name $word"
done
for status in 0 1 2 3 130; do
  grep -qE "^  $status +[a-z]" <<<"$help" || fail "--help does not explain exit status $status"
  grep -qE "^ +$status +[A-Z]|^ +$status$" <<<"$page" || fail "the man page does not explain exit status $status"
done

# shellcheck source=/dev/null
source "$bash_completion"
completions() {  # completions WORD...: what bash offers for the last word
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _velmora
  echo "${COMPREPLY[*]}"
}
expect() {  # expect WANT WORD...
  local want=$1 got
  shift
  got=$(completions "$@")
  [ "$got" = "$want" ] || fail "bash completes '$*' as '$got', want '$want'"
}
expect "health tools run audit report reports diff" velmora ""
expect "report reports" velmora --json rep
expect "report reports" velmora --endpoint http://x rep
expect "" velmora audit ""
expect "--profile --parallel" velmora audit x.test --p
expect "--limit" velmora reports --l
expect "" velmora tools --p
expect "historic modern full" velmora audit --profile ""
expect "warn fail" velmora --fail-on ""
expect "--json" velmora --js
expect "--short" velmora run --sh

# Tool and report IDs come from the service through the program on the PATH,
# asked once a minute per endpoint: a stand-in prints the tables and counts
# how often it ran.
stub=$prefix/stub
mkdir -p "$stub"
cat >"$stub/velmora" <<'STUB'
#!/usr/bin/env bash
echo "$*" >>"$VELMORA_STUB_LOG"
case " $* " in
  *" tools "*) printf 'ID          AVAILABILITY\ndns-lookup  implemented\nspf         implemented\n' ;;
  *" reports "*) printf 'ID   CREATED\nr-2  2026-12-21\nr-1  2026-12-20\n' ;;
esac
STUB
chmod +x "$stub/velmora"
export VELMORA_STUB_LOG=$prefix/stub.log XDG_CACHE_HOME=$prefix/cache PATH=$stub:$PATH
expect "dns-lookup spf" velmora run ""
expect "dns-lookup" velmora run dns
expect "r-2 r-1" velmora report ""
expect "r-1" velmora reports --before r-1
expect "r-2 r-1" velmora diff r-2 ""
expect "" velmora diff r-2 r-1 ""
[ "$(wc -l <"$VELMORA_STUB_LOG")" -eq 2 ] || fail "the service was asked more than once a minute: $(cat "$VELMORA_STUB_LOG")"
grep -q -- "--endpoint http://127.0.0.1:8081 reports --limit 100" "$VELMORA_STUB_LOG" ||
  fail "reports were not asked for at the default endpoint: $(cat "$VELMORA_STUB_LOG")"
expect "dns-lookup spf" velmora --endpoint http://other.test run ""
[ "$(wc -l <"$VELMORA_STUB_LOG")" -eq 3 ] || fail "another endpoint did not get its own list"

"$zsh" -n "$zsh_completion" || fail "zsh cannot parse the completion"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "install checks passed"
