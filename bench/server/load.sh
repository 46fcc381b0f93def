#!/usr/bin/env bash
# Load benchmark of pelorin-server on loopback only: a demo school in a temporary folder,
# signed-in users polling "me" and their child's record, a sign-in burst, and the same polls
# while hundreds of idle connections sit open. Every phase is bounded in time.
#   bench/server/load.sh [path/to/pelorin-server] [seconds per phase]
# Needs wrk (Debian package "wrk") and python3.
set -euo pipefail
cd "$(dirname "$0")/../.."
BIN=${1:-build/pelorin-server}
SECONDS_PER_PHASE=${2:-15}
CONNECTIONS=${BENCH_CONNECTIONS:-200}
IDLE=${BENCH_IDLE:-600}
PASSWORD=bench-password-2025
command -v wrk >/dev/null || { echo "wrk is missing: apt-get install wrk" >&2; exit 2; }
[ -x "$BIN" ] || { echo "no server at $BIN (build first)" >&2; exit 2; }

WORK=$(mktemp -d)
SERVER_PID=""
cleanup() {
    if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true; fi
    rm -rf "$WORK"
}
trap cleanup EXIT

PELORIN_DEMO_PASSWORD=$PASSWORD "$BIN" --listen 127.0.0.1:0 --data "$WORK/data" --demo --log "$WORK/server.log" \
    >"$WORK/out" &
SERVER_PID=$!
for _ in $(seq 200); do grep -q '^Listening on' "$WORK/out" 2>/dev/null && break; sleep 0.05; done
URL=$(sed -n 's/^Listening on //p' "$WORK/out")
[ -n "$URL" ] || { echo "server did not start" >&2; exit 1; }
echo "server: $URL (pid $SERVER_PID)"

# Sessions of the accounts that poll: parents, the student and staff without a second factor,
# several devices each.
python3 - "$URL" "$PASSWORD" >"$WORK/tokens.lua" <<'PY'
import json, sys, urllib.request
url, password = sys.argv[1], sys.argv[2]
logins = {"0790000201": 1, "0790000202": 3, "20230107": 3, "0790000101": None, "0790000102": None,
          "0790000103": None, "0790000002": None, "0790000003": None, "0790000203": None}
entries = []
for login, child in logins.items():
    for _ in range(20):
        req = urllib.request.Request(url + "/api/v1/auth/login", method="POST",
            data=json.dumps({"login": login, "password": password}).encode(),
            headers={"Content-Type": "application/json"})
        entries.append((json.load(urllib.request.urlopen(req))["token"], child))
print("users = {")
for token, child in entries:
    print('  {token = "%s", child = %s},' % (token, child if child else "nil"))
print("}")
PY
echo "signed in $(grep -c token "$WORK/tokens.lua") sessions"

cat >"$WORK/poll.lua" <<LUA
dofile("$WORK/tokens.lua")
counter = 0
request = function()
  counter = counter + 1
  local u = users[(counter % #users) + 1]
  local headers = {["Authorization"] = "Bearer " .. u.token, ["Accept-Language"] = "ar", ["Accept"] = "application/json"}
  if u.child and counter % 5 == 0 then
    return wrk.format("GET", "/api/v1/children/" .. u.child, headers)
  end
  return wrk.format("GET", "/api/v1/me", headers)
end
LUA

cat >"$WORK/login.lua" <<LUA
counter = 0
logins = {"0790000201", "0790000202", "0790000101", "0790000102", "0790000103", "0790000002", "20230107"}
request = function()
  counter = counter + 1
  local body = '{"login":"' .. logins[(counter % #logins) + 1] .. '","password":"$PASSWORD","device":"bench"}'
  return wrk.format("POST", "/api/v1/auth/login", {["Content-Type"] = "application/json"}, body)
end
LUA

rss() { awk '/VmRSS/ {print $2 " kB"}' "/proc/$SERVER_PID/status"; }
threads() { awk '/Threads/ {print $2}' "/proc/$SERVER_PID/status"; }
summary() { grep -E 'Requests/sec|Latency |  50%|  99%|requests in|Non-2xx|Socket errors' || true; }

echo; echo "== polling: $CONNECTIONS keep-alive connections, ${SECONDS_PER_PHASE}s"
wrk -t2 -c"$CONNECTIONS" -d"${SECONDS_PER_PHASE}s" --latency -s "$WORK/poll.lua" "$URL" | summary
echo "server: rss $(rss), threads $(threads)"

echo; echo "== polling, a new connection per request (as clients polling once a minute do), 50 at once"
wrk -t2 -c50 -d"${SECONDS_PER_PHASE}s" --latency -H 'Connection: close' -s "$WORK/poll.lua" "$URL" | summary

echo; echo "== sign-in burst: 50 connections, correct passwords, ${SECONDS_PER_PHASE}s"
wrk -t2 -c50 -d"${SECONDS_PER_PHASE}s" --timeout 30s --latency -s "$WORK/login.lua" "$URL" | summary
echo "server: rss $(rss), threads $(threads)"

echo; echo "== polling (50 connections) while $IDLE idle connections sit open"
python3 - "$URL" "$IDLE" "$((SECONDS_PER_PHASE + 4))" <<'PY' &
import socket, sys, time, urllib.parse
u = urllib.parse.urlparse(sys.argv[1]); n = int(sys.argv[2]); end = time.time() + float(sys.argv[3])
socks, opened = [], 0
while time.time() < end:
    # Hold n connections that never send a byte; replace the ones the server closes.
    alive = []
    for s in socks:
        s.setblocking(False)
        try:
            if s.recv(1) == b"":
                s.close(); continue
        except BlockingIOError:
            pass
        except OSError:
            s.close(); continue
        alive.append(s)
    socks = alive
    while len(socks) < n:
        socks.append(socket.create_connection((u.hostname, u.port))); opened += 1
    time.sleep(0.2)
for s in socks: s.close()
print("idle connections opened:", opened)
PY
IDLE_PID=$!
sleep 2
wrk -t2 -c50 -d"${SECONDS_PER_PHASE}s" --latency -s "$WORK/poll.lua" "$URL" | summary
wait "$IDLE_PID" || true
echo "server: rss $(rss), threads $(threads)"
