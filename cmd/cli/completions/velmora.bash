# bash completion for velmora: commands, options and their fixed values,
# and the service's tool IDs and report IDs (asked for at most once a minute
# per endpoint, kept in ~/.cache/velmora).

# The IDs `velmora $1` lists in its first column: "tools" or "reports".
_velmora_ids() {
  local kind=$1 endpoint=${VELMORA_API_URL:-${API_URL:-http://127.0.0.1:8081}}
  local i
  for ((i = 1; i < COMP_CWORD; i++)); do
    [[ ${COMP_WORDS[i]} == --endpoint ]] && endpoint=${COMP_WORDS[i + 1]}
  done
  local dir=${XDG_CACHE_HOME:-$HOME/.cache}/velmora
  local file=$dir/complete-$kind-$(printf '%s' "$endpoint" | cksum | cut -d' ' -f1)
  if [[ ! -s $file || -z $(find "$file" -newermt '-60 seconds' 2>/dev/null) ]]; then
    mkdir -p "$dir" 2>/dev/null
    local args=("$kind")
    [[ $kind == reports ]] && args+=(--limit 100)
    NO_COLOR=1 timeout 5 velmora --quiet --endpoint "$endpoint" "${args[@]}" 2>/dev/null |
      tail -n +2 | cut -d' ' -f1 >"$file.$$" && mv -f "$file.$$" "$file"
    rm -f "$file.$$"
  fi
  [[ -r $file ]] && cat "$file"
}

_velmora() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD - 1]}
  local global="--endpoint --token-file --json --markdown --fail-on --quiet --help --version"
  COMPREPLY=()

  case $prev in
    --token-file)
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
    --fail-on)
      COMPREPLY=($(compgen -W "warn fail" -- "$cur"))
      return
      ;;
    --profile)
      COMPREPLY=($(compgen -W "historic modern full" -- "$cur"))
      return
      ;;
    --before)
      COMPREPLY=($(compgen -W "$(_velmora_ids reports)" -- "$cur"))
      return
      ;;
    --endpoint | --parallel | --limit)
      return
      ;;
  esac

  # The command is the first word that is neither an option nor its value.
  local i command= operands=0
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --endpoint | --token-file | --fail-on | --profile | --parallel | --limit | --before) ((i++)) ;;
      -*) ;;
      *)
        if [[ -z $command ]]; then
          command=${COMP_WORDS[i]}
        else
          ((operands++))
        fi
        ;;
    esac
  done

  if [[ $cur == -* ]]; then
    local extra=
    case $command in
      audit) extra="--profile --parallel" ;;
      run) extra="--short --consent" ;;
      reports) extra="--limit --before" ;;
    esac
    COMPREPLY=($(compgen -W "$global $extra" -- "$cur"))
  elif [[ -z $command ]]; then
    COMPREPLY=($(compgen -W "health tools run audit report reports diff" -- "$cur"))
  elif [[ ($command == run && $operands == 0) || ($command == tools && $operands == 0) ]]; then
    COMPREPLY=($(compgen -W "$(_velmora_ids tools)" -- "$cur"))
  elif [[ ($command == report && $operands == 0) || ($command == diff && $operands -lt 2) ]]; then
    COMPREPLY=($(compgen -W "$(_velmora_ids reports)" -- "$cur"))
  fi
}

complete -F _velmora velmora
