# bash completion for pairsift: options, the values of --eol, --format and
# --only, folders for --temporary-directory, and file names.
_pairsift() {
    local cur prev words cword
    if declare -F _init_completion >/dev/null 2>&1; then
        _init_completion -s || return
    else
        # Without bash-completion: bash splits "--eol=lf" at the "=".
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD-1]}
        if [[ $cur == = ]]; then
            cur=""
        elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
            prev=${COMP_WORDS[COMP_CWORD-2]}
        fi
    fi

    local options="--document --in-place --only= --format= --eol= --zero-terminated --jobs= --buffer-size= --memory= --temporary-directory= --quiet --help --version"
    local value=""
    case $cur in
        --*=*)
            prev=${cur%%=*}
            value=${cur#*=}
            ;;
        *)
            case $prev in
                --eol|--format|--only|--jobs|-j|--temporary-directory|-T) value=$cur ;;
                *) prev="" ;;
            esac
            ;;
    esac

    case $prev in
        --eol)
            COMPREPLY=($(compgen -W "crlf lf auto" -- "$value"))
            return
            ;;
        --format)
            COMPREPLY=($(compgen -W "report tsv entries" -- "$value"))
            return
            ;;
        --only)
            # A list separated by commas: complete its last name.
            local done_part="" last=$value
            if [[ $value == *,* ]]; then
                done_part=${value%,*},
                last=${value##*,}
            fi
            COMPREPLY=($(compgen -P "$done_part" -W "common list1 list2" -- "$last"))
            return
            ;;
        --jobs|-j)
            COMPREPLY=($(compgen -W "1 2 4 8 16" -- "$value"))
            return
            ;;
        --temporary-directory|-T)
            COMPREPLY=($(compgen -d -- "$value"))
            compopt -o filenames 2>/dev/null
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        # An option that takes a value goes on without a space.
        [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
        return
    fi
    COMPREPLY=($(compgen -f -- "$cur"))
    compopt -o filenames 2>/dev/null
}
complete -F _pairsift pairsift
