#!/usr/bin/env bash
# Installs what building, testing and running Qiro need on Debian 12, and
# brings the Vazirmatn fonts into the build tree. Safe to run again: it only
# acts on what is missing.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BUILD_DIR:-$here/build}"

packages=(
  # toolchain
  g++ clang-16 cmake ninja-build ccache mold pkg-config make
  # fuzzing (make fuzz): libFuzzer and the sanitizer runtimes for clang
  libclang-rt-16-dev
  # Qt 6.4 and QCoro
  qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qt6-charts-dev qt6-svg-dev
  qt6-positioning-dev qt6-multimedia-dev qt6-pdf-dev qt6-image-formats-plugins
  libqt6sql6-sqlite qcoro-qt6-dev
  # Qt's own words (file dialog, context menus) in Persian
  qt6-translations-l10n
  # libraries
  libsqlite3-dev nlohmann-json3-dev libqrencode-dev libpng-dev libzip-dev
  libzstd-dev libssl-dev libcups2-dev libhttp-parser-dev libsodium-dev
  libzbar-dev libmd4c-dev libmd4c-html0-dev libbenchmark-dev libsecret-1-dev
  libharfbuzz-dev
  # test and run time
  cups-ipp-utils xvfb xauth python3-jinja2 python3-zeroconf sqlite3 iproute2
  fonts-dejavu-core
  # bench/click_to_ticket.py clicks in the running window
  xdotool
  # scripts/service-day.sh: the cloud's routes from the shell, namespaces (nsenter, unshare)
  curl jq util-linux python3
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
# The scheduler and its socket backend only; the recommends pull in a desktop stack.
cups_missing=0
dpkg-query -W -f='${Status}' cups 2>/dev/null | grep -q '^install ok installed$' || cups_missing=1

if ((${#missing[@]})) || ((cups_missing)); then
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  if ((${#missing[@]})); then
    echo "install-deps: installing ${missing[*]}"
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
  if ((cups_missing)); then
    echo "install-deps: installing cups (no recommends)"
    $sudo apt-get install -y -qq --no-install-recommends cups
  fi
fi

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
  $sudo apt-get install -y -qq --no-install-recommends nodejs npm
fi

# Vazirmatn 33: families "Vazirmatn" and "Vazirmatn FD", weights 400..700, with the OFL.
fonts_dir="$build_dir/fonts"
stamp="$fonts_dir/.vazirmatn-33.0.3"
if [ ! -f "$stamp" ]; then
  echo "install-deps: fetching vazirmatn@33.0.3"
  tmp="$(mktemp -d)"
  trap 'rm -rf "$tmp"' EXIT
  (cd "$tmp" && npm pack --silent vazirmatn@33.0.3 >/dev/null && tar xzf vazirmatn-33.0.3.tgz)
  mkdir -p "$fonts_dir"
  for w in Regular Medium SemiBold Bold; do
    src=$(find "$tmp/package" -path '*fonts/ttf/*' -name "Vazirmatn-$w.ttf" | head -n1)
    srcfd=$(find "$tmp/package" -path '*fonts/ttf/*' -name "Vazirmatn-FD-$w.ttf" -o -path '*fonts/ttf/*' -name "Vazirmatn-$w-FD.ttf" | head -n1)
    [ -n "$src" ] || { echo "install-deps: Vazirmatn-$w.ttf not in package" >&2; exit 1; }
    cp "$src" "$fonts_dir/Vazirmatn-$w.ttf"
    [ -n "$srcfd" ] || { echo "install-deps: Vazirmatn-FD-$w.ttf not in package" >&2; exit 1; }
    cp "$srcfd" "$fonts_dir/Vazirmatn-FD-$w.ttf"
  done
  lic=$(find "$tmp/package" -maxdepth 2 -iname 'OFL*' -o -maxdepth 2 -iname 'LICENSE*' | head -n1)
  [ -n "$lic" ] && cp "$lic" "$fonts_dir/OFL.txt"
  touch "$stamp"
fi

# --- fake cloud: pusher-js for the test that runs the real client (testkit/tests/cloud) ---
pusher_js_dir="$here/testkit/tests/cloud/pusher_js"
if [ ! -f "$pusher_js_dir/node_modules/pusher-js/package.json" ] \
   || [ "$pusher_js_dir/package-lock.json" -nt "$pusher_js_dir/node_modules/.package-lock.json" ]; then
  echo "install-deps: installing pusher-js for the fake cloud test"
  (cd "$pusher_js_dir" && npm ci --no-audit --no-fund --silent)
fi
# --- end fake cloud ---

# --- Jalali calendar: jalaali-js, the independent converter the calendar test compares with (app_module/tests/calendar) ---
jalaali_js_dir="$here/app_module/tests/calendar/jalaali_js"
if [ ! -f "$jalaali_js_dir/node_modules/jalaali-js/package.json" ] \
   || [ "$jalaali_js_dir/package-lock.json" -nt "$jalaali_js_dir/node_modules/.package-lock.json" ]; then
  echo "install-deps: installing jalaali-js for the calendar test"
  (cd "$jalaali_js_dir" && npm ci --no-audit --no-fund --silent)
fi

# --- receipts benchmark: receiptline, the reference renderer it runs beside ours (bench/receipts) ---
receiptline_js_dir="$here/bench/receipts/receiptline_js"
if [ ! -f "$receiptline_js_dir/node_modules/receiptline/package.json" ] \
   || [ "$receiptline_js_dir/package-lock.json" -nt "$receiptline_js_dir/node_modules/.package-lock.json" ]; then
  echo "install-deps: installing receiptline for the receipts benchmark"
  (cd "$receiptline_js_dir" && npm ci --no-audit --no-fund --silent)
fi
