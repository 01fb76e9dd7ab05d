# Shared by the end-to-end scripts: a private X server and screen checks.
# Source it; it sets DISPLAY and stops the server on exit.

start_x() {
    # The server picks a free display itself and names it: two scripts
    # starting at once cannot take the same one.
    local numberFile
    numberFile=$(mktemp)
    # -noreset: a client that leaves while another connects must not make
    # the server start over under it.
    Xvfb -displayfd 1 -noreset -screen 0 1024x768x24 -nolisten tcp >"$numberFile" 2>/dev/null &
    XVFB_PID=$!
    for _ in $(seq 200); do
        [ -s "$numberFile" ] && break
        sleep 0.05
    done
    DISPLAY_NUMBER=$(head -n 1 "$numberFile")
    rm -f "$numberFile"
    [ -n "$DISPLAY_NUMBER" ] || fail "the X server did not start"
    export DISPLAY=":$DISPLAY_NUMBER"
    unset WAYLAND_DISPLAY QT_QPA_PLATFORM
}

stop_x() {
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
    return 0
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# window_id TITLE: waits up to 10 s for a window of that exact title.
window_id() {
    local id
    for _ in $(seq 100); do
        id=$(xdotool search --name "^$1\$" 2>/dev/null | head -n 1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# pixel FILE X Y: prints r,g,b of one pixel.
pixel() {
    convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}

# count_colour FILE WxH+X+Y R,G,B: how many pixels of that colour the area holds.
count_colour() {
    convert "$1" -crop "$2" +repage -fill black +opaque "rgb($3)" -fill white -opaque "rgb($3)" \
        -format '%[fx:int(mean*w*h+0.5)]' info:
}

# wait_for SECONDS COMMAND...: polls until the command succeeds.
wait_for() {
    local limit=$(( $1 * 10 ))
    shift
    for _ in $(seq "$limit"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# expect_own_exit PID [LOG]: waits up to 40 s for the program to end by
# itself; fails if it does not, or if its exit status is not 0 (then with the
# last lines of LOG that are not debug traces).
expect_own_exit() {
    local pid=$1 status=0
    for _ in $(seq 400); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && { kill "$pid"; fail "the clock did not end by itself"; }
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || fail "exit status $status${2:+: $(grep -v '^\[' "$2" | tail -n 5)}"
}
