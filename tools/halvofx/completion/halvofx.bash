# Bash completion for halvofx: its commands and options, the render-set parameter names (as the
# halvofx being completed lists them, so they always match its library), and the section names of
# the preset file named on the command line.

# The names of `halvofx list`, in upper case; the program is the one on the command line.
_halvofx_parameter_names() {
  local program=$1
  "$program" list 2>/dev/null | cut -f2
}

# The [SECTION] names of a preset file, one a line.
_halvofx_preset_sections() {
  local file=$1
  [[ -r $file ]] || return
  sed -n 's/^[[:space:]]*\[[[:space:]]*\([^]#]*[^][:space:]#]\)[[:space:]]*\][[:space:]]*\(#.*\)\{0,1\}$/\1/p' \
    -- "$file" 2>/dev/null
}

_halvofx() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}
  local program=${COMP_WORDS[0]}
  program=${program/#\~/$HOME}

  if [[ $prev == --library ]]; then
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    return
  fi

  # The command and the arguments after it, options and their values left out.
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

  if [[ -z $command ]]; then
    mapfile -t COMPREPLY < <(compgen -W "list set load --library --help" -- "$cur")
    return
  fi

  case $command in
    set)
      # NAME VALUE pairs: a name where an even number of arguments precede.
      if ((${#args[@]} % 2 == 0)); then
        local names
        names=$(_halvofx_parameter_names "$program")
        mapfile -t COMPREPLY < <(compgen -W "$names" -- "${cur^^}")
      fi
      ;;
    list)
      if ((${#args[@]} == 0)); then
        mapfile -t COMPREPLY < <(compgen -W "$(_halvofx_parameter_names "$program")" -- "${cur^^}")
      fi
      ;;
    load)
      if ((${#args[@]} == 0)); then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      elif ((${#args[@]} == 1)); then
        local file=${args[0]/#\~/$HOME} section
        while IFS= read -r section; do
          # Quoted for the command line: a section name may hold blanks.
          [[ $section == "$cur"* ]] && COMPREPLY+=("$(printf '%q' "$section")")
        done < <(_halvofx_preset_sections "$file")
      fi
      ;;
  esac
}

complete -F _halvofx halvofx
