# Bash completion for halvofx. Everything it offers comes from the halvofx being completed, so it
# always matches that program and its library: the commands and options from its --help, what
# each argument is from the command's usage line (NAME|ID and PATTERN: the render-set names of
# `halvofx list`; FILE: file names; SECTION: the section names of the FILE before it), and nothing
# for values.

# The subcommands of `halvofx --help`: the first word of each line under "Subcommands:".
_halvofx_commands() {
  "$1" --help 2>/dev/null | awk '/^Subcommands:/ { on = 1; next } on && /^$/ { exit }
                                 on && /^  [a-z]/ { print $1 }'
}

# The long options of `halvofx [COMMAND] --help`.
_halvofx_options() {
  local program=$1
  shift
  "$program" "$@" --help 2>/dev/null | grep -o -- '--[a-z][a-z-]*' | sort -u
}

# The options of `halvofx [COMMAND] --help` that take a value ("  --fs FLOAT:POSITIVE  ...").
_halvofx_valued_options() {
  local program=$1
  shift
  "$program" "$@" --help 2>/dev/null |
    sed -n 's/^ *\(-[a-zA-Z],\)\{0,1\}\(--[a-z][a-z-]*\) [A-Z].*/\2/p'
}

# The type word of an option or argument in `halvofx [COMMAND] --help`: "--channel TEXT:{left,right}"
# gives TEXT:{left,right}, "-o,--output FILE.svg" FILE.svg, "TARGET TEXT:{eq1,...}" the same.
_halvofx_type_of() {
  local program=$1 name=$2
  shift 2
  "$program" "$@" --help 2>/dev/null |
    awk -v name="$name" '{ sub(/^ *-[a-zA-Z],/, "  ") }
                         $1 == name && NF > 1 { print $2; exit }'
}

# What a value of that type can be: the choices of TEXT:{a,b}, file names for a FILE or PRESET.
_halvofx_complete_type() {
  local type=$1 cur=$2
  if [[ $type =~ \{([^}]*)\} ]]; then
    _halvofx_reply "${BASH_REMATCH[1]//,/ }" "$cur"
  elif [[ $type == *FILE* || $type == PRESET ]]; then
    _halvofx_files "$cur"
  fi
}

# The argument words of the command's usage line, "Usage: halvofx set [OPTIONS] NAME|ID VALUE...":
# NAME|ID VALUE... (brackets dropped; a last word ending in "..." repeats the whole list).
_halvofx_arguments() {
  "$1" "$2" --help 2>/dev/null | sed -n "s/^Usage: [^ ]* $2 //p" | head -n 1 |
    tr ' ' '\n' | grep -v '^\[OPTIONS\]$' | tr -d '[]'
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

_halvofx_files() {
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$1")
}

_halvofx() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local program=${COMP_WORDS[0]}
  program=${program/#\~/$HOME}
  COMPREPLY=()

  # The command and its arguments so far; options and their values left out.
  local i word command="" args=() valued
  valued=$(_halvofx_valued_options "$program")
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ $word == -* ]]; then
      grep -qx -- "$word" <<<"$valued" && ((i++))
    elif [[ -z $command ]]; then
      command=$word
      valued+=$'\n'$(_halvofx_valued_options "$program" "$command")
    else
      args+=("$word")
    fi
  done

  if [[ $prev == -* ]] && grep -qx -- "$prev" <<<"$valued"; then
    # An option's value: its choices, or file names, or nothing (a number, a NAME=VALUE).
    _halvofx_complete_type "$(_halvofx_type_of "$program" "$prev" ${command:+"$command"})" "$cur"
    return 0
  fi
  if [[ $cur == -* ]]; then
    _halvofx_reply "$(_halvofx_options "$program" ${command:+"$command"})" "$cur"
    return 0
  fi
  if [[ -z $command ]]; then
    _halvofx_reply "$(_halvofx_commands "$program")" "$cur"
    return 0
  fi

  # What the next argument is, from the usage line.
  local positionals=()
  mapfile -t positionals < <(_halvofx_arguments "$program" "$command")
  ((${#positionals[@]})) || return 0
  local index=${#args[@]}
  if ((index >= ${#positionals[@]})); then
    [[ ${positionals[-1]} == *... ]] || return 0
    index=$((index % ${#positionals[@]}))
  fi
  case ${positionals[index]%...} in
    NAME\|ID | PATTERN) _halvofx_reply "$(_halvofx_parameter_names "$program")" "${cur^^}" ;;
    FILE) _halvofx_files "$cur" ;;
    SECTION)
      local section
      while IFS= read -r section; do
        # Quoted for the command line: a section name may hold blanks.
        [[ $section == "$cur"* ]] && COMPREPLY+=("$(printf '%q' "$section")")
      done < <(_halvofx_preset_sections "${args[index - 1]/#\~/$HOME}")
      ;;
    *)
      # Another argument: its choices when the help lists them (TARGET TEXT:{eq1,...}).
      _halvofx_complete_type "$(_halvofx_type_of "$program" "${positionals[index]%...}" "$command")" \
        "$cur"
      ;;
  esac
  return 0
}

complete -F _halvofx halvofx
