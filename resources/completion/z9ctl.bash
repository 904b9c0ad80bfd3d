# bash completion for z9ctl. The candidates come from z9ctl itself (z9ctl __complete), so the
# commands and options offered are always the ones the installed program knows.
_z9ctl() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local candidates
    candidates=$("${COMP_WORDS[0]}" __complete "${COMP_WORDS[@]:1:COMP_CWORD-1}" "$cur" 2>/dev/null) ||
        return
    if [[ $candidates == __files__* ]]; then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return
    fi
    mapfile -t COMPREPLY <<<"$candidates"
    [[ -z ${COMPREPLY[0]} ]] && COMPREPLY=()
}
complete -F _z9ctl z9ctl
