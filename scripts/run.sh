#!/usr/bin/env bash
# Builds the tool and starts it, with the demo SOAP service running beside it on 127.0.0.1:18080
# (stopped again when the tool ends). Needs a graphical session (X11 or Wayland).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Brelim.Tools.Plomik64 needs a display: no DISPLAY or WAYLAND_DISPLAY is set." >&2
    echo "Start it from a desktop session, or on a virtual X server:" >&2
    echo "  bash scripts/install-deps.sh && xvfb-run -a bash scripts/run.sh" >&2
    exit 2
fi
bash scripts/build.sh default
demo_started=0
if bash scripts/demo-service.sh start; then
    demo_started=1
else
    echo "The demo service did not start; the tool runs without it." >&2
fi
status=0
build/default/bin/Brelim.Tools.Plomik64 || status=$?
[ "$demo_started" -eq 1 ] && bash scripts/demo-service.sh stop
exit "$status"
