#!/usr/bin/env bash
# Benchmark of `plomik test`: 1,000 test cases against nginx on 127.0.0.1 answering a canned SOAP
# answer at once, in cases per second, against the same calls made by a shell loop of curl, by a
# shell loop of `plomik call`, and by the bare library (quendarix_bench_bare_calls: loaded once,
# the same method called through the seven exports). The cases come in two forms: 1,000 case
# files in one folder, and one case file with a data file of 1,000 rows. Every way sends the same
# request file to the same address. Builds plomik, the library and the bare program first.
# Not a CTest test: timings depend on the machine and its load. See docs/benchmarks.md.
set -euo pipefail

usage() {
    cat <<'USAGE'
usage: bench/cases/cases.sh [--count N] [--runs N] [--limit S] [--ways LIST] [--build-dir DIR]
                           [--no-build] [--baseline PLOMIK] [--instructions]
  --count N        cases (calls) per way (default 1000, at most 10000)
  --runs N         measured rounds, after one warm-up round (default 3, at most 20); a round
                   runs curl and plomik call once, the others three times; the table shows the
                   median and the best
  --limit S        seconds one run of one way may take before it is stopped (default 600)
  --ways LIST      comma-separated ways to run (default all: bare-once,bare,bare-each,
                   test-files,test-rows,curl,call); bare, the ratios' base, always runs.
                   --ways bare,curl: the calls alone, one process against a loop of curl
  --build-dir DIR  build tree (default: build/default, configured with preset "default")
  --no-build       use what is built
  --baseline PLOMIK  also measure another plomik executable (an earlier build, with the library
                   and samples beside it) in the same rounds, as "baseline" ways
  --instructions   instead of wall time: instructions per case under callgrind (valgrind), from
                   a run of N and a run of N/2 cases of each way, so start-up and clean-up cancel
                   out (repeatable on a loaded machine; use a small --count such as 200)
USAGE
}

count=1000
runs=3
limit=600
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build_dir=$root/build/default
build=1
baseline=
instructions=0
chosen=
while [ $# -gt 0 ]; do
    case "$1" in
    --count) count=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --limit) limit=$2; shift 2 ;;
    --ways) chosen=$2; shift 2 ;;
    --build-dir) build_dir=$2; shift 2 ;;
    --no-build) build=0; shift ;;
    --baseline) baseline=$(realpath "$2"); shift 2 ;;
    --instructions) instructions=1; shift ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
    esac
done
number() { [[ $1 =~ ^[0-9]+$ ]] && [ "$1" -ge "$2" ] && [ "$1" -le "$3" ]; }
if ! number "$count" 1 10000 || ! number "$runs" 1 20 || ! number "$limit" 1 86400; then
    usage >&2
    exit 2
fi

if [ "$build" -eq 1 ]; then
    if [ ! -f "$build_dir/CMakeCache.txt" ]; then
        cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DPLOMIK_WERROR=ON >/dev/null
    fi
    cmake --build "$build_dir" --target plomik_cli quendarix quendarix_bench_bare_calls -j2 \
        >/dev/null
fi
plomik=$build_dir/bin/plomik
library=$build_dir/bin/Brelim.Tools.Quendarix_x64.so
bare=$build_dir/bench/cases/quendarix_bench_bare_calls
for program in "$plomik" "$library" "$bare" /usr/sbin/nginx /usr/bin/curl; do
    [ -e "$program" ] || { echo "missing: $program" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/plomik-bench-cases-XXXXXX")
nginx_pid=
cleanup() {
    if [ -n "$nginx_pid" ]; then
        kill "$nginx_pid" 2>/dev/null || true
        wait "$nginx_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The service: its WSDL in the user's services of a fresh configuration folder.
mkdir -p "$work/config/Brelim/services" "$work/nginx/logs" "$work/nginx/temp"
cat >"$work/config/Brelim/services/casebench.wsdl" <<'WSDL'
<?xml version="1.0"?>
<wsdl:definitions xmlns:wsdl="http://schemas.xmlsoap.org/wsdl/"
    xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/" xmlns:xsd="http://www.w3.org/2001/XMLSchema"
    xmlns:tns="urn:bench" targetNamespace="urn:bench">
  <wsdl:types><xsd:schema targetNamespace="urn:bench">
    <xsd:element name="Echo" type="xsd:anyType"/>
    <xsd:element name="EchoResponse" type="xsd:anyType"/></xsd:schema></wsdl:types>
  <wsdl:message name="EchoIn"><wsdl:part name="p" element="tns:Echo"/></wsdl:message>
  <wsdl:message name="EchoOut"><wsdl:part name="p" element="tns:EchoResponse"/></wsdl:message>
  <wsdl:portType name="PT"><wsdl:operation name="Echo">
    <wsdl:input message="tns:EchoIn"/><wsdl:output message="tns:EchoOut"/></wsdl:operation>
  </wsdl:portType>
  <wsdl:binding name="B" type="tns:PT">
    <soap:binding style="document" transport="http://schemas.xmlsoap.org/soap/http"/>
    <wsdl:operation name="Echo"><soap:operation soapAction="Echo"/>
      <wsdl:input><soap:body use="literal"/></wsdl:input>
      <wsdl:output><soap:body use="literal"/></wsdl:output></wsdl:operation></wsdl:binding>
  <wsdl:service name="CaseBench"><wsdl:port name="P" binding="tns:B">
    <soap:address location="http://127.0.0.1:9/"/></wsdl:port></wsdl:service>
</wsdl:definitions>
WSDL
# The request every way sends: a whole envelope, which the library sends as it is.
printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' \
    '<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body>' \
    '<b:Echo xmlns:b="urn:bench"><b:text>Ahoj</b:text></b:Echo></soap:Body></soap:Envelope>' \
    >"$work/echo.xml"
answer='<?xml version="1.0" encoding="UTF-8"?><soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body><b:EchoResponse xmlns:b="urn:bench"><b:EchoResult>Ahoj</b:EchoResult></b:EchoResponse></soap:Body></soap:Envelope>'

# nginx on 127.0.0.1 with the canned answer at /soap; a free port is found by trying a few.
start_nginx() {
    local port user=
    [ "$(id -u)" -eq 0 ] && user='user www-data;'
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        port=$((20000 + RANDOM % 30000))
        cat >"$work/nginx/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
$user
events { worker_connections 256; }
http {
    access_log off;
    client_body_temp_path $work/nginx/temp;
    server_tokens off;
    types { }
    default_type 'text/xml; charset=utf-8';
    server {
        listen 127.0.0.1:$port;
        location = /soap { return 200 '$answer'; }
        location / { return 404; }
    }
}
CONF
        /usr/sbin/nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" \
            -e "$work/nginx/logs/error.log" &
        nginx_pid=$!
        for _ in $(seq 50); do
            if ! kill -0 "$nginx_pid" 2>/dev/null; then
                break
            fi
            if curl -sS --noproxy '*' --fail -o /dev/null "http://127.0.0.1:$port/soap" \
                2>/dev/null; then
                url=http://127.0.0.1:$port/soap
                return 0
            fi
            sleep 0.1
        done
        kill "$nginx_pid" 2>/dev/null || true
        wait "$nginx_pid" 2>/dev/null || true
        nginx_pid=
    done
    echo "nginx did not start:" >&2
    tail -5 "$work/nginx/logs/error.log" >&2 || true
    return 1
}
url=
start_nginx

# The cases. 1,000 files in one folder (the suite gives the address), and one case with a data
# file of 1,000 rows. Each expects success and checks the answer's text by XPath.
case_body() {
    cat <<CASE
interface = "CaseBench"
method = "Echo"
request = "../echo.xml"
$1

[namespaces]
b = "urn:bench"

[[expect.xpath]]
path = "//b:EchoResult"
equals = "Ahoj"
CASE
}
# make_cases FILES ROWS N: both forms with N cases.
make_cases() {
    mkdir -p "$1" "$2"
    printf '[parameters]\nUrl = "%s"\n' "$url" | tee "$1/suite.toml" >"$2/suite.toml"
    for ((i = 1; i <= $3; i++)); do
        case_body '' >"$1/$(printf 'case-%05d' "$i").toml"
    done
    case_body 'data = "rows.csv"' >"$2/rows.toml"
    { echo 'row'; seq "$3"; } >"$2/rows.csv"
}
make_cases "$work/files" "$work/rows" "$count"

# Every way runs in a clean environment with the fresh configuration folder.
environment=(env -i "PATH=/usr/bin:/bin" "HOME=$work" "XDG_CONFIG_HOME=$work/config"
    "LANG=C.UTF-8" "TMPDIR=$work")
curl_loop="for ((i = 0; i < $count; i++)); do
    /usr/bin/curl -sS --noproxy '*' --fail -H 'Content-Type: text/xml; charset=utf-8' \
        -H 'SOAPAction: \"Echo\"' --data-binary @'$work/echo.xml' -o '$work/curl.xml' '$url' \
        || exit 1
done"
call_loop="for ((i = 0; i < $count; i++)); do
    '$plomik' call CaseBench Echo --url '$url' -i '$work/echo.xml' -o '$work/call.xml' || exit 1
done"
ways=(bare-once bare bare-each test-files test-rows)
[ -n "$baseline" ] && ways+=(base-files base-rows)
ways+=(curl call)
if [ -n "$chosen" ]; then
    for way in ${chosen//,/ }; do
        [[ " ${ways[*]} " == *" $way "* ]] || { echo "not a way: $way" >&2; exit 2; }
    done
    picked=()
    for way in "${ways[@]}"; do
        [[ $way == bare || ",$chosen," == *",$way,"* ]] && picked+=("$way")
    done
    ways=("${picked[@]}")
fi
declare -A label=(
    [bare-once]="bare library: CallWebMethod alone"
    [bare]="bare library: 20 parameters and the call (as plomik test)"
    [bare-each]="bare library: interface, 20 parameters and the call"
    [test-files]="plomik test, $count case files"
    [test-rows]="plomik test, 1 case with $count data rows"
    [base-files]="baseline plomik test, $count case files"
    [base-rows]="baseline plomik test, 1 case with $count data rows"
    [curl]="shell loop of curl"
    [call]="shell loop of plomik call"
)
run_way() {
    local way=$1 status=0
    case "$way" in
    bare-once | bare | bare-each)
        local mode=parameters
        [ "$way" = bare-once ] && mode=once
        [ "$way" = bare-each ] && mode=each
        "${environment[@]}" timeout "$limit" "$bare" "$library" CaseBench Echo "$url" \
            "$work/echo.xml" "$work/bare.xml" "$count" "$mode" >/dev/null || status=$?
        ;;
    test-files | test-rows | base-files | base-rows)
        local program=$plomik
        [ "${way%-*}" = base ] && program=$baseline
        "${environment[@]}" timeout "$limit" "$program" test "$work/${way#*-}" \
            >"$work/test.out" 2>&1 || status=$?
        if [ "$status" -eq 0 ] && [ "$(grep -c ' prošel ' "$work/test.out")" -ne "$count" ]; then
            status=1
        fi
        ;;
    curl) "${environment[@]}" timeout "$limit" bash -c "$curl_loop" || status=$? ;;
    call) "${environment[@]}" timeout "$limit" bash -c "$call_loop" >/dev/null || status=$? ;;
    esac
    return "$status"
}

# Instructions per case: callgrind's total of a run of N cases less that of N/2, over N/2.
if [ "$instructions" -eq 1 ]; then
    command -v valgrind >/dev/null || { echo "valgrind is needed for --instructions" >&2; exit 1; }
    half=$((count / 2))
    [ "$half" -ge 1 ] || { echo "--instructions needs --count 2 or more" >&2; exit 2; }
    make_cases "$work/files-half" "$work/rows-half" "$half"
    total() { # the instructions of one run under callgrind
        rm -f "$work/callgrind.out"
        "${environment[@]}" timeout "$limit" valgrind --tool=callgrind \
            --callgrind-out-file="$work/callgrind.out" "$@" >"$work/test.out" 2>&1 || {
            echo "failed under callgrind: $*" >&2
            tail -5 "$work/test.out" >&2
            exit 1
        }
        awk '/^summary:/ { print $2 }' "$work/callgrind.out"
    }
    per_case() { awk -v a="$1" -v b="$2" -v n="$((count - half))" 'BEGIN { printf "%.0f", (a - b) / n }'; }
    echo "Instructions per case (callgrind, $count and $half cases; start-up cancels out)"
    echo
    echo "| Way | Instructions per case | Over bare |"
    echo "|---|---|---|"
    bare_case=
    for way in bare bare-once test-files test-rows base-files base-rows; do
        case "$way" in
        bare | bare-once)
            mode=parameters
            [ "$way" = bare-once ] && mode=once
            full=$(total "$bare" "$library" CaseBench Echo "$url" "$work/echo.xml" "$work/bare.xml" \
                "$count" "$mode")
            part=$(total "$bare" "$library" CaseBench Echo "$url" "$work/echo.xml" "$work/bare.xml" \
                "$half" "$mode")
            ;;
        *)
            [ "${way%-*}" = base ] && [ -z "$baseline" ] && continue
            program=$plomik
            [ "${way%-*}" = base ] && program=$baseline
            full=$(total "$program" test "$work/${way#*-}")
            part=$(total "$program" test "$work/${way#*-}-half")
            ;;
        esac
        each=$(per_case "$full" "$part")
        [ -z "$bare_case" ] && bare_case=$each
        awk -v name="${label[$way]}" -v e="$each" -v b="$bare_case" 'BEGIN {
            printf "| %s | %d | %+.1f %% |\n", name, e, 100 * (e - b) / b }'
    done
    exit 0
fi

# Rounds: each way once per round, the fast ones (no process per call) three times in turn, so
# that a burst of load on a shared machine does not fall on one way alone. The first round warms
# up and is not counted.
fast_ways=()
slow_ways=()
for way in "${ways[@]}"; do
    case "$way" in
    curl | call) slow_ways+=("$way") ;;
    *) fast_ways+=("$way") ;;
    esac
done
declare -A times
for way in "${ways[@]}"; do
    times[$way]=
done
measure() {
    local way=$1 round=$2 begin end
    begin=$EPOCHREALTIME
    if ! run_way "$way"; then
        echo "${label[$way]}: failed (round $round)" >&2
        [ -f "$work/test.out" ] && tail -5 "$work/test.out" >&2
        exit 1
    fi
    end=$EPOCHREALTIME
    if [ "$round" -gt 0 ]; then
        times[$way]+="$(awk -v a="$begin" -v b="$end" 'BEGIN { printf "%.3f", b - a }') "
    fi
}
for ((round = 0; round <= runs; round++)); do
    for _ in 1 2 3; do
        for way in "${fast_ways[@]}"; do
            measure "$way" "$round"
        done
    done
    for way in "${slow_ways[@]}"; do
        measure "$way" "$round"
    done
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END {
    print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
best() { tr ' ' '\n' | grep . | sort -g | head -1; }
declare -A seconds fastest
for way in "${ways[@]}"; do
    seconds[$way]=$(median <<<"${times[$way]}")
    fastest[$way]=$(best <<<"${times[$way]}")
done

echo "Cases benchmark: $count calls per way; median and best of $runs runs of curl and plomik call,"
echo "of $((3 * runs)) runs of the others; nginx on 127.0.0.1 with a canned answer;"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) processors)"
echo
echo "| Way | Seconds (median) | Best | Cases/s (median) | ms per case | Time / bare |"
echo "|---|---|---|---|---|---|"
for way in "${ways[@]}"; do
    awk -v name="${label[$way]}" -v s="${seconds[$way]}" -v f="${fastest[$way]}" -v n="$count" \
        -v b="${seconds[bare]}" 'BEGIN {
        printf "| %s | %.2f | %.2f | %.0f | %.2f | %.2f |\n", name, s, f, n / s, 1000 * s / n, s / b }'
done
echo
echo "Time / bare: against \"${label[bare]}\"."
summary_ways=(test-files test-rows)
[ -n "$baseline" ] && summary_ways+=(base-files base-rows)
for way in "${summary_ways[@]}"; do
    if [ -z "${seconds[$way]:-}" ] || [ -z "${seconds[curl]:-}" ] || [ -z "${seconds[call]:-}" ]; then
        continue
    fi
    awk -v name="${label[$way]}" -v s="${seconds[$way]}" -v f="${fastest[$way]}" -v n="$count" \
        -v b="${seconds[bare]}" -v fb="${fastest[bare]}" -v c="${seconds[curl]}" \
        -v p="${seconds[call]}" 'BEGIN {
        printf "%s: %+.2f ms per case over the bare calls (%+.1f %%; best against best %+.1f %%); %.1fx the cases/s of the curl loop, %.1fx of the plomik call loop\n",
            name, 1000 * (s - b) / n, 100 * (s - b) / b, 100 * (f - fb) / fb, c / s, p / s }'
done
if [ -n "${seconds[curl]:-}" ]; then
    awk -v name="${label[bare]}" -v s="${seconds[bare]}" -v c="${seconds[curl]}" -v n="$count" \
        'BEGIN { printf "%s: %.2f ms per call, %.1fx the calls/s of the curl loop (%.2f ms per call)\n",
            name, 1000 * s / n, c / s, 1000 * c / n }'
fi
