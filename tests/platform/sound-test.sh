#!/usr/bin/env bash
# Plays sounds through LinuxPlatform into a PulseAudio null sink of our own and checks what the sink's
# monitor recorded: the sound is heard, a second request cuts off the first, a missing file or an absent
# sound server plays nothing and never blocks. Works as root without a display.
set -uo pipefail

player=${1:?usage: sound-test.sh PLAY_WAVE_PROGRAM}
for tool in pulseaudio pactl sox python3; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/install-deps installs it)"
        exit 77
    fi
done

T=$(mktemp -d)
pa=
recorder=
cleanup() {
    [ -n "$recorder" ] && kill "$recorder" 2>/dev/null && wait "$recorder" 2>/dev/null
    [ -n "$pa" ] && kill "$pa" 2>/dev/null && wait "$pa" 2>/dev/null
    rm -rf "$T"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    [ -f "$T/pa.log" ] && sed 's/^/pulseaudio: /' "$T/pa.log" | tail -20
    exit 1
}

# A home of our own: the server's socket, cookie and state stay in the temporary folder.
export HOME=$T/home XDG_RUNTIME_DIR=$T/rt XDG_CONFIG_HOME=$T/home/.config
unset PULSE_SERVER PULSE_COOKIE DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

sox -n -r 44100 -c 2 -b 16 "$T/long.wav" synth 4 sine 440 vol 0.5 || fail "sox cannot make test sounds"
sox -n -r 44100 -c 2 -b 16 "$T/short.wav" synth 0.5 sine 880 vol 0.2 || fail "sox cannot make test sounds"

# No sound server yet: nothing is played and the call returns at once.
out=$(timeout 10 "$player" "$T/long.wav") || fail "playing without a sound server failed or hung"
echo "without a server: $out"

# --system=false: a root user gets a per-user server in our own runtime folder, not the system one.
pulseaudio --daemonize=no --system=false --exit-idle-time=-1 --disallow-exit -n --use-pid-file=false \
    --load=module-native-protocol-unix --load="module-null-sink sink_name=test_sink" >"$T/pa.log" 2>&1 &
pa=$!
for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && break
    kill -0 "$pa" 2>/dev/null || break
    sleep 0.1
done
if ! pactl info >/dev/null 2>&1; then
    echo "SKIP: PulseAudio does not start here"
    sed 's/^/pulseaudio: /' "$T/pa.log" | tail -20
    exit 77
fi

# Records the sink for $1 seconds into $2 while the player runs with the remaining arguments.
record() {
    local seconds=$1 file=$2
    shift 2
    sox -q -t pulseaudio test_sink.monitor "$file" trim 0 "$seconds" &
    recorder=$!
    # the first sound after a quiet spell is lost unless the recorder already receives the sink's samples
    # (the monitor sends silence while nothing plays): its file has grown beyond the header
    for _ in $(seq 200); do
        [ "$(stat -c %s "$file" 2>/dev/null || echo 0)" -ge 4096 ] && break
        kill -0 "$recorder" 2>/dev/null || fail "the recorder ended before the sound"
        sleep 0.1
    done
    [ "$(stat -c %s "$file" 2>/dev/null || echo 0)" -ge 4096 ] || fail "the recorder never received a sample"
    timeout 20 "$player" "$@" || fail "player failed: $*"
    wait "$recorder" || fail "recording failed"
    recorder=
}

amplitude() { # file [start]
    sox "$1" -n trim "${2:-0}" stat 2>&1 | awk '/Maximum amplitude/ {print $3}'
}

above() { awk -v a="$1" -v b="$2" 'BEGIN {exit !(a > b)}'; }

# One recording shows it all: the player starts a 4-second tone at amplitude 0.5, a second later asks
# for a short tone at 0.2, which must cut the first off, then for a missing file. The null sink's
# monitor delivers samples only while something plays, and loses some of a start, so the checks are on
# how long the sink sounded (about 1.5 s with the cut, 4 s without), on the loudest moment (0.7 if the
# tones overlapped) and on the quiet tone being heard by itself.
record 6.5 "$T/rec.wav" "$T/long.wav" +1000 "$T/short.wav" +1000 "$T/missing.wav" +2500 >"$T/player.out"
cat "$T/player.out"
while read -r _ _ _ took _; do
    [ "$took" -lt 1000 ] || fail "PlayWaveFile waited ${took} ms instead of returning at once"
done <"$T/player.out"
read -r peak sounding quiet < <(python3 - "$T/rec.wav" <<'PY'
import array, sys, wave
with wave.open(sys.argv[1]) as w:
    assert w.getsampwidth() == 2
    rate, channels = w.getframerate(), w.getnchannels()
    samples = array.array("h", w.readframes(w.getnframes()))
window = rate * channels // 20  # 50 ms
peaks = [max((abs(x) for x in samples[i:i + window]), default=0) / 32768 for i in range(0, len(samples), window)]
print("%.3f %.2f %.2f" % (max(peaks, default=0), sum(p > 0.05 for p in peaks) * 0.05,
                         sum(0.15 < p < 0.3 for p in peaks) * 0.05))
PY
)
echo "loudest $peak, sounding for $sounding s, the quiet tone alone for $quiet s"
above "$peak" 0.3 || fail "nothing was heard (loudest $peak)"
above "$peak" 0.6 && fail "the two sounds played together (loudest $peak)"
above "$quiet" 0.1 || fail "the second sound was not heard on its own"
above "$sounding" 2.5 && fail "the first sound went on after the second request, or the missing file sounded ($sounding s)"

echo "PASS"
exit 0
