# What the screenshot scripts that run the real service share; sourced, not
# run. Expects $bin (the build folder), $work (the script's temporary folder)
# and $out, and DISPLAY set. Sets $start, $key, $panel_pid and $window.

panel="$bin/panel/QuorvexPanel"
reg="$bin/platform/registry/quorvex-reg"
db="$bin/platform/database/quorvex-db"
sc="$bin/platform/svcmgr/quorvex-sc"
key='HKLM\SOFTWARE\QOR Zaze Dirirad Service3\url'
panel_pid=""
window=""

set_value() { "$reg" add "$1" /v "$2" /t REG_SZ /d "$3" >/dev/null; }
# set_job KEYNAME NAME=VALUE...: values of one job.
set_job() {
  local job="$1"; shift
  for pair in "$@"; do set_value "$key\\$job" "${pair%%=*}" "${pair#*=}"; done
}

# An installation in $work/panel: the service program, dest.ABS, the hive
# under $work/registry and the run folder $work/run, both master logs on.
make_installation() {
  start="$work/panel"
  mkdir -p "$start" "$work/logs"
  export QUORVEX_REGISTRY="$work/registry/registry.db"
  export QUORVEX_RUNDIR="$work/run"
  cp "$bin/service/Quorvex" "$start/Quorvex"
  "$db" create "$start" >/dev/null
  set_value "$key" FRONTEND_PATH "$start"
  set_value "$key" MASTERLOGENABLED YES
  set_value "$key" MASTERLOGFILE "$work/logs/master.log"
  set_value "$key" MASTERERRORLOGENABLED YES
  set_value "$key" MASTERERRORLOGFILE "$work/logs/error.log"
}

# Starts the panel in $start and waits for its window.
open_panel() {
  (cd "$start" && QT_QPA_PLATFORM=xcb exec "$panel") >"$work/panel.log" 2>&1 &
  panel_pid=$!
  for _ in $(seq 100); do
    window="$(xdotool search --onlyvisible --pid "$panel_pid" --name '^Quorvex Service Control Panel$' 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] && return 0
    kill -0 "$panel_pid" 2>/dev/null || { cat "$work/panel.log"; echo "the panel ended early" >&2; return 1; }
    sleep 0.1
  done
  cat "$work/panel.log"; echo "no panel window" >&2; return 1
}

# Saves the window into FILE once it shows more than a blank area.
shot() {
  for _ in $(seq 60); do
    # Cut from the screen: a grab of the window alone can come back black.
    eval "$(xdotool getwindowgeometry --shell "$window")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"
    [ "$(identify -format %k "$1")" -gt 16 ] && return 0
    sleep 0.25
  done
  cat "$work/panel.log"; echo "the window stayed blank" >&2; return 1
}
