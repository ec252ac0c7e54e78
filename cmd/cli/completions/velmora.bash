# bash completion for velmora: commands, options and their fixed values.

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
    --endpoint | --parallel | --limit | --before)
      return
      ;;
  esac

  # The command is the first word that is neither an option nor its value.
  local i command=
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --endpoint | --token-file | --fail-on | --profile | --parallel | --limit | --before) ((i++)) ;;
      -*) ;;
      *)
        command=${COMP_WORDS[i]}
        break
        ;;
    esac
  done

  if [[ $cur == -* ]]; then
    local extra=
    case $command in
      audit) extra="--profile --parallel" ;;
      reports) extra="--limit --before" ;;
    esac
    COMPREPLY=($(compgen -W "$global $extra" -- "$cur"))
  elif [[ -z $command ]]; then
    COMPREPLY=($(compgen -W "health tools run audit report reports" -- "$cur"))
  fi
}

complete -F _velmora velmora
