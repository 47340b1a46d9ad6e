# Bash completion for halvofx. Everything it offers comes from the halvofx being completed, so it
# always matches that program and its library: the commands and options from its --help, the
# render-set parameter names from `halvofx list`, and for `load FILE` the section names of FILE.

# The subcommands of `halvofx --help`: the first word of each line under "Subcommands:".
_halvofx_commands() {
  "$1" --help 2>/dev/null | awk '/^Subcommands:/ { on = 1; next } on && /^$/ { exit }
                                 on && /^  [a-z]/ { print $1 }'
}

# The long options of `halvofx [COMMAND] --help` ("  -h,--help ...", "  --library FILE ...").
_halvofx_options() {
  local program=$1
  shift
  "$program" "$@" --help 2>/dev/null | grep -o -- '--[a-z][a-z-]*' | sort -u
}

# The names of `halvofx list`, in upper case.
_halvofx_parameter_names() {
  "$1" list 2>/dev/null | cut -f2
}

# The [SECTION] names of a preset file, one a line, blanks around the name left out.
_halvofx_preset_sections() {
  [[ -r $1 ]] || return
  sed -n 's/^[[:space:]]*\[[[:space:]]*\([^]#]*[^][:space:]#]\)[[:space:]]*\][[:space:]]*\(#.*\)\{0,1\}$/\1/p' \
    -- "$1" 2>/dev/null
}

_halvofx_reply() {
  mapfile -t COMPREPLY < <(compgen -W "$1" -- "$2")
}

_halvofx() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local program=${COMP_WORDS[0]}
  program=${program/#\~/$HOME}
  COMPREPLY=()

  if [[ $prev == --library ]]; then
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    return
  fi

  # The command and its arguments so far; options (and the value of --library) left out.
  local i command="" args=()
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --library) ((i++)) ;;
      -*) ;;
      *)
        if [[ -z $command ]]; then
          command=${COMP_WORDS[i]}
        else
          args+=("${COMP_WORDS[i]}")
        fi
        ;;
    esac
  done

  if [[ $cur == -* ]]; then
    if [[ -z $command ]]; then
      _halvofx_reply "$(_halvofx_options "$program")" "$cur"
    else
      _halvofx_reply "$(_halvofx_options "$program" "$command")" "$cur"
    fi
    return
  fi
  if [[ -z $command ]]; then
    _halvofx_reply "$(_halvofx_commands "$program")" "$cur"
    return
  fi

  case $command in
    set)
      # NAME VALUE pairs: a name where an even number of arguments precede, names in any case.
      ((${#args[@]} % 2 == 0)) && _halvofx_reply "$(_halvofx_parameter_names "$program")" "${cur^^}"
      ;;
    list)
      ((${#args[@]} == 0)) && _halvofx_reply "$(_halvofx_parameter_names "$program")" "${cur^^}"
      ;;
    load)
      if ((${#args[@]} == 0)); then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      elif ((${#args[@]} == 1)); then
        local section
        while IFS= read -r section; do
          # Quoted for the command line: a section name may hold blanks.
          [[ $section == "$cur"* ]] && COMPREPLY+=("$(printf '%q' "$section")")
        done < <(_halvofx_preset_sections "${args[0]/#\~/$HOME}")
      fi
      ;;
    *)
      # A command this script does not know in detail: file names.
      compopt -o default 2>/dev/null
      ;;
  esac
  return 0
}

complete -F _halvofx halvofx
