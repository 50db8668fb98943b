#!/usr/bin/env bash
# Builds the tool and starts it. Needs a graphical session (X11 or Wayland).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Brelim.Tools.Plomik64 needs a display: no DISPLAY or WAYLAND_DISPLAY is set." >&2
    echo "Start it from a desktop session, or without one: xvfb-run -a bash scripts/run.sh" >&2
    exit 2
fi
bash scripts/build.sh default
exec build/default/bin/Brelim.Tools.Plomik64
