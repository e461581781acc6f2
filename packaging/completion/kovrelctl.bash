# bash completion for kovrelctl: subcommands, each one's options, the format
# names, the keys of -g and the instances that `kovrelctl list` shows now.
_kovrelctl() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  local subcommands='list stat send check top serve record events usage history'
  if ((COMP_CWORD == 1)); then
    mapfile -t COMPREPLY < <(compgen -W "$subcommands --help --version" -- "$cur")
    return
  fi
  local subcommand=${COMP_WORDS[1]}
  case $prev in
    -i | --instance)
      local instances
      instances=$("${COMP_WORDS[0]}" list 2>/dev/null | sed -n 's/^instance: //p')
      mapfile -t COMPREPLY < <(compgen -W "$instances" -- "$cur")
      return
      ;;
    --format)
      local formats='text json'
      [[ $subcommand == stat ]] && formats='text json openmetrics prometheus'
      [[ $subcommand == history ]] && formats='csv json'
      mapfile -t COMPREPLY < <(compgen -W "$formats" -- "$cur")
      return
      ;;
    -g | --get)
      # A comma-separated list: complete the key after the last comma.
      local keys='instance name access StructLength StructVersion ProgramVersion
        ProcessCounter TotalVolumeKB TotalOnlineMinutes OnlineSeconds
        OfflineSeconds UpSpeed DownSpeed NetworkMode NetworkModeName
        SignalStrength SignalPercent SignalDbm NetworkName Plmn Lac CellId
        Message MiniMessage ErrorMessage'
      local done=${cur%"${cur##*,}"}
      mapfile -t COMPREPLY < <(compgen -P "$done" -W "$keys" -- "${cur##*,}")
      compopt -o nospace 2>/dev/null
      return
      ;;
    --output | --db | --web.config.file)
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return
      ;;
    --watch | --count | --timeout | --interval | --listen | --every | \
      --keep-samples | --keep-hours | --since | --until | --cycle-day | \
      --cycles | --quota | --max-connections | --idle-timeout)
      return
      ;;
  esac
  local options='-h --help'
  case $subcommand in
    list) options+=' --format' ;;
    stat) options+=' -i --instance --format --watch --count --output --cell-labels -g --get --mappers' ;;
    send) options+=' -i --instance --timeout --wait --no-wait' ;;
    check) options+=' -i --instance --format' ;;
    top) options+=' -i --instance --interval --bits --db --cycle-day --quota' ;;
    serve) options+=' -i --instance --listen --cell-labels --web.config.file --max-connections --idle-timeout --db --cycle-day --quota' ;;
    record) options+=' -i --instance --db --every --keep-samples --keep-hours' ;;
    events) options+=' -i --instance --db --since --follow --format' ;;
    usage) options+=' -i --instance --db --cycle-day --cycles --quota --format' ;;
    history) options+=' -i --instance --db --since --until --format' ;;
    *) return ;;
  esac
  [[ $cur == -* ]] && mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
}
complete -F _kovrelctl kovrelctl
