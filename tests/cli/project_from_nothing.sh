#!/usr/bin/env bash
# A project made from an empty folder with korvexctl alone (new, device add, import-xif, accept,
# settings, build) builds the same configuration data file as the example project. The same walk is
# shown in the README.
# Usage: project_from_nothing.sh KORVEXCTL SOURCE_DIR
set -euo pipefail
korvexctl=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
source=$(cd "$2" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config
mkdir -p "$HOME" "$scratch/site"
cd "$scratch/site"
cp "$source/SNVT.csv" .
xif=$source/examples/xif
k() { "$korvexctl" "$@"; }

k new site.prj
k device add site.prj "Room 1.12" --subnet 1 --node 12 --description "Meeting room, first floor"
k device add site.prj "Main meter" --subnet 1 --node 20 --description "Energy meter of the main supply"
# The Device Properties dialog takes 32 characters of description: the example's longer one is not
# in the data file.
k device add site.prj "Valve AHU 1" --subnet 2 --node 3 --description "Heating valve of AHU 1"
k import-xif site.prj --device "Room 1.12" "$xif/room_controller.xif"
k import-xif site.prj --device "Main meter" "$xif/energy_meter.xif"
k import-xif site.prj --device "Valve AHU 1" "$xif/valve_actuator.xif"
# The NVs the gateway maps, each group with its Modbus format, register type and first address.
k accept site.prj --device "Room 1.12" --idx 0 --mb-format S16 --type-reg HOLDING --start 0
k accept site.prj --device "Room 1.12" --idx 1 --mb-format S16 --type-reg INPUT --start 0
k accept site.prj --device "Room 1.12" --idx 2 --mb-format S16 --type-reg HOLDING --start 1
k accept site.prj --device "Room 1.12" --idx 3-5 --mb-format S16 --type-reg INPUT --start 1
k accept site.prj --device "Room 1.12" --idx 8 --type-reg INPUT --start 4
k accept site.prj --device "Main meter" --idx 0-5 --mb-format S16 --type-reg INPUT --start 5
k accept site.prj --device "Main meter" --idx 6 --mb-format U16 --type-reg INPUT --start 11
k accept site.prj --device "Main meter" --idx 7 --mb-format S32 --type-reg INPUT --start 12
k accept site.prj --device "Valve AHU 1" --idx 0 --mb-format S16 --type-reg HOLDING --start 2
k accept site.prj --device "Valve AHU 1" --idx 1 --mb-format S16 --type-reg INPUT --start 14
k accept site.prj --device "Valve AHU 1" --idx 2 --type-reg INPUT --start 15
k settings site.prj "Baud rate=9600" "Slave address=1" "Domain id=2c"
k settings site.prj
k build site.prj

# The example project, built from a copy.
mkdir ../example
cp "$source"/Projects/example.{prj,sg1,sg2,sg3} ../example/
k build ../example/example.prj >/dev/null
if ! cmp site.dat ../example/example.dat; then
  diff <(k dump site.dat) <(k dump ../example/example.dat) || true
  echo "FAIL: the data file differs from the example project's" >&2
  exit 1
fi
echo "site.dat is the example project's data file"
