#!/bin/sh
# Runs a test inside a private D-Bus session with its own HOME and a throwaway keyring unlocked
# with a throwaway password (handed to the test, which may lock and open it again), so it never
# reaches the user's keyring. The daemon leaves with the
# session's bus. Without the tools the test
# runs outside the session and skips, saying why.
set -eu
if ! command -v dbus-run-session >/dev/null 2>&1 || ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
  echo "keyring-session: dbus-run-session or gnome-keyring-daemon missing (scripts/setup installs them)"
  exec "$@"
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT INT TERM
mkdir -p "$home/run" "$home/data" "$home/config"
chmod 700 "$home/run"
HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
  dbus-run-session -- sh -c '
    printf "throwaway-%s" "$$" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
    QF_KEYRING_SESSION=1 QF_KEYRING_PASSWORD="throwaway-$$" exec "$@"
  ' sh "$@"
