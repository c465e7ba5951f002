# bash completion for quillmark-names(1)

_quillmark_names()
{
    local cur prev words cword
    _init_completion || return

    if ((cword == 1)); then
        COMPREPLY=($(compgen -W 'show set rename apply restore revert --help --version' -- "$cur"))
        return
    fi

    local command=${words[1]} i
    # After "--" every argument is a font.
    for ((i = 2; i < cword; i++)); do
        if [[ ${words[i]} == -- ]]; then
            _filedir '@(ttf|otf|ttc|otc|woff|woff2)'
            return
        fi
    done

    case $prev in
        --changes)
            _filedir -d
            return
            ;;
        --face)
            # A face number.
            return
            ;;
        --copyright | --family | --subfamily | --unique-id | --full-name | --version | --postscript | --trademark | \
            --typographic-family | --typographic-subfamily | --name | --remove | --lang)
            # A name is free text.
            [[ $command == set || $command == rename ]] && return
            ;;
    esac

    if [[ $cur == -* ]]; then
        local options='--changes --face --help --'
        case $command in
            show) options+=' --json --all' ;;
            set) options+=' --copyright --family --subfamily --unique-id --full-name --version --postscript --trademark --typographic-family --typographic-subfamily --name --remove --lang --keep-localized' ;;
            rename) options+=' --family --keep-localized --dry-run' ;;
            apply) options+=' --dry-run' ;;
        esac
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    # apply's first argument is its file of names.
    if [[ $command == apply ]] && ((cword == 2)); then
        _filedir json
        return
    fi
    _filedir '@(ttf|otf|ttc|otc|woff|woff2)'
} &&
    complete -F _quillmark_names quillmark-names
