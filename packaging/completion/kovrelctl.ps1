# PowerShell completion for kovrelctl: subcommands, each one's options, the
# format names, the keys of -g and the instances that `kovrelctl list` shows
# now. Load it from your profile: . "C:\path\to\kovrelctl.ps1"
Register-ArgumentCompleter -Native -CommandName kovrelctl, kovrelctl.exe -ScriptBlock {
  param($wordToComplete, $commandAst, $cursorPosition)
  $words = @($commandAst.CommandElements | ForEach-Object { $_.ToString() })
  # The words before the one being completed.
  $before = if ($wordToComplete -ne '') { $words.Count - 1 } else { $words.Count }
  $subcommands = 'list', 'stat', 'send', 'check', 'top', 'serve', 'record', 'events', 'usage', 'history'
  $keys = 'instance', 'name', 'access', 'StructLength', 'StructVersion',
    'ProgramVersion', 'ProcessCounter', 'TotalVolumeKB', 'TotalOnlineMinutes',
    'OnlineSeconds', 'OfflineSeconds', 'UpSpeed', 'DownSpeed', 'NetworkMode',
    'NetworkModeName', 'SignalStrength', 'SignalPercent', 'SignalDbm',
    'NetworkName', 'Plmn', 'Lac', 'CellId', 'Message', 'MiniMessage',
    'ErrorMessage'
  $options = @{
    list  = '--format'
    stat  = '-i', '--instance', '--format', '--watch', '--count', '--output', '--cell-labels', '-g', '--get', '--mappers'
    send  = '-i', '--instance', '--timeout', '--wait', '--no-wait'
    check = '-i', '--instance', '--format'
    top   = '-i', '--instance', '--interval', '--bits', '--db', '--cycle-day', '--quota'
    serve = '-i', '--instance', '--listen', '--cell-labels', '--web.config.file', '--max-connections', '--idle-timeout', '--db', '--cycle-day', '--quota'
    record  = '-i', '--instance', '--db', '--every', '--keep-samples', '--keep-hours'
    events  = '-i', '--instance', '--db', '--since', '--follow', '--format'
    usage   = '-i', '--instance', '--db', '--cycle-day', '--cycles', '--quota', '--format'
    history = '-i', '--instance', '--db', '--since', '--until', '--format'
  }
  $candidates = @()
  if ($before -le 1) {
    $candidates = $subcommands + '--help', '--version'
  } else {
    $subcommand = $words[1]
    $previous = $words[$before - 1]
    switch ($previous) {
      { $_ -in '-i', '--instance' } {
        $candidates = & $words[0] list 2>$null |
          Where-Object { $_ -like 'instance: *' } |
          ForEach-Object { $_.Substring(10) }
      }
      '--format' {
        $candidates = if ($subcommand -eq 'stat') { 'text', 'json', 'openmetrics', 'prometheus' } elseif ($subcommand -eq 'history') { 'csv', 'json' } else { 'text', 'json' }
      }
      { $_ -in '-g', '--get' } {
        $done = $wordToComplete.Substring(0, $wordToComplete.LastIndexOf(',') + 1)
        $candidates = $keys | ForEach-Object { $done + $_ }
      }
      default {
        if ($options.ContainsKey($subcommand)) { $candidates = @('-h', '--help') + $options[$subcommand] }
      }
    }
  }
  $candidates | Where-Object { $_ -like "$wordToComplete*" } | ForEach-Object {
    [System.Management.Automation.CompletionResult]::new($_, $_, 'ParameterValue', $_)
  }
}
