#!/usr/bin/env bash
# The layer order, checked against the build: a scratch file compiled with a
# library's own include flags must fail on every header of a layer that is
# not below it, and compile with one of each layer it may use.
#   check_layers.sh CXX LAYER INCLUDE_DIRS SOURCE_DIR
# INCLUDE_DIRS: the library's include directories, ':'-separated.
set -uo pipefail
cxx="$1" layer="$2" dirs="$3" source="$4"

# What each layer may use: the picture in ARCHITECTURE.md. The sub-layers
# of pc/ are named pc_<sub-folder>; "pc" below stands for its services.
pc="pc_sysop pc_dos pc_local pc_bios pc_com pc_host pc_machine"
declare -A uses=(
  [pc_machine]=""
  [pc_host]="pc_machine"
  [pc_com]="pc_host pc_machine"
  [pc_bios]="pc_com pc_host pc_machine"
  [pc_local]="pc_bios pc_com pc_host pc_machine"
  [pc_dos]="pc_local pc_bios pc_com pc_host pc_machine"
  [pc_sysop]="pc_dos pc_local pc_bios pc_com pc_host pc_machine"
  [pc_door]="$pc"
  [pc_utility]="pc_door $pc"
  [pc_monitor_machine]="$pc"
  [caller]="$pc"
  [serial]="$pc"
  [console]="caller serial $pc"
  [interp]="console caller serial pc_door $pc"
  [check]="interp console caller serial pc_utility pc_door $pc"
  [doscmd]="pc_utility pc_door $pc"
  [purgedir]="pc_utility pc_door $pc"
  [monitor]="pc_monitor_machine $pc"
  [web]="$pc"
)
# One header of each layer to include.
declare -A probe=(
  [pc_machine]=pc/machine/machine.h
  [pc_host]=pc/host/host_lines.h
  [pc_com]=pc/com/serial_lines.h
  [pc_bios]=pc/bios/bios.h
  [pc_local]=pc/local/local_console.h
  [pc_dos]=pc/dos/dos.h
  [pc_sysop]=pc/sysop/session_log.h
  [pc_door]=pc/door/door_machine.h
  [pc_utility]=pc/utility/utility_machine.h
  [pc_monitor_machine]=pc/monitor_machine/monitor_machine.h
  [caller]=caller/caller_record.h
  [serial]=serial/driver.h
  [console]=console/output.h
  [interp]=interp/session.h
  [check]=check/check_scripts.h
  [doscmd]=doscmd/commands.h
  [purgedir]=purgedir/purge.h
  [monitor]=monitor/attach.h
  [web]=web/options.h
)
[[ -v "uses[$layer]" ]] || { echo "unknown layer $layer"; exit 1; }

flags=(-std=c++20 -fsyntax-only)
IFS=':' read -ra list <<<"$dirs"
for dir in "${list[@]}"; do [[ -n "$dir" ]] && flags+=("-I$dir"); done

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failed=0
for other in "${!probe[@]}"; do
  header="${probe[$other]}"
  printf '#include "%s"\nint main() { return 0; }\n' "$header" >"$scratch/probe.cpp"
  legal=0
  [[ "$other" == "$layer" ]] && legal=1
  for below in ${uses[$layer]}; do [[ "$below" == "$other" ]] && legal=1; done
  if "$cxx" "${flags[@]}" "$scratch/probe.cpp" >"$scratch/out" 2>&1; then
    if ((legal)); then echo "ok: $layer may include $header"
    else echo "FAIL: $layer can include $header"; failed=1; fi
  else
    if ((legal)); then echo "FAIL: $layer cannot include $header:"; cat "$scratch/out"; failed=1
    elif grep -q "$header" "$scratch/out"; then echo "ok: $layer cannot include $header"
    else echo "FAIL: $layer's include of $header failed for another reason:"; cat "$scratch/out"; failed=1; fi
  fi
done

# A relative include climbs out of the layer past its include root.
folder="$layer"
[[ "$layer" == pc_* ]] && folder="pc/${layer#pc_}"
if grep -nE '#include *"([^"]*/)?\.\./' "$source/$folder"/*.h "$source/$folder"/*.cpp 2>/dev/null; then
  echo "FAIL: $layer includes by a relative path"
  failed=1
fi
exit "$failed"
