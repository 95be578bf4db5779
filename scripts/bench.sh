#!/usr/bin/env bash
# Builds a benchmark in release and runs it.
#   scripts/bench.sh [records]            the engine beside SQLite and LMDB (default 1000000 orders)
#   scripts/bench.sh reports [orders...]  the server's reports beside SQLite at each number of orders
#                                         (default 100000 and 1000000) and their growth between the first and the last
#   scripts/bench.sh orders [count] [sizes...]
#                                         new orders from one counter program on the report benchmark's
#                                         chain of 100,000 and of 1,000,000 orders (default 300 a size)
#   scripts/bench.sh budget [orders] [budget]
#                                         the work budget of a command beside the heaviest order lists of the
#                                         counter program on the report benchmark's chain (default 1000000
#                                         orders), and how long conditions refused for their work hold the lock
#   scripts/bench.sh buying [rounds] [open:received:returned ...]
#                                         purchase orders, goods-in and their cancels beside a product's long
#                                         list of waiting purchase lines and the chain's received ones, and
#                                         returns beside the chain's return lines (default 100000:1000000:100000
#                                         and 1000000:10000000:1000000, 5 rounds)
#   scripts/bench.sh lookups [rounds] [sizes...]
#                                         the requests of one order or one garment (status changes by number
#                                         and tag, look-ups of an order's number, gets of oids no record has, a
#                                         product's delete) from one counter program on the report benchmark's
#                                         chain of 100,000 and of 1,000,000 orders (default 200 rounds a request)
#   scripts/bench.sh lookups first [sizes...]
#                                         the first and the second call of each request that reads a table of
#                                         the server's own, on a server started on an empty folder and never
#                                         restarted, at each number of orders (default 100000 and 1000000)
#   scripts/bench.sh server [seconds] [orders]
#                                         the server's round trip, the pages of every paged list, and gets,
#                                         new orders and list pages on chains of a tenth of the orders and of
#                                         the orders (default 1000000), beside a bare echo and PostgreSQL's
#                                         pgbench (-S and TPC-B) on loopback (default 5 seconds per run);
#                                         PostgreSQL is installed from Debian for it when it is missing
#   scripts/bench.sh start [folder] [rounds] [sizes...]
#                                         the server's start, cold (the file evicted from the page cache) and
#                                         warm, beside a cold read of its file, on the report benchmark's chain
#                                         of 100,000 and of 1,000,000 orders, kept in the folder for the next
#                                         runs (default /tmp/sudora-start-bench; 5 rounds)
#   scripts/bench.sh door [server program] [--seconds=10] [--interval=50] [--timeout=20] [--kinds=...]
#                     [--multiples=2,10,100] [--count=N] [--addresses=N|each] [--limits=1,8] [--program-mb=5]
#                     [--no-baseline] [--memory] [--file-limit=N] [--bursts=N,...]
#                                         an employee's login, from connect to its reply, while strangers misbehave
#                                         on the port of the given SudoraServer program (default this build's),
#                                         each kind of them at each multiple of the server's connection slots (or
#                                         N of them, from N addresses or each from its own), with 1 and 8 logins
#                                         allowed (about 22
#                                         minutes with the defaults); with the TCP memory of each kind, the program
#                                         under a limit of open files, bursts of silent connections before the
#                                         logins
#   scripts/bench.sh door [server program] --download[=line,outage,reader,far] [--line-kbit=64]
#                     [--line-queue=6000] [--outage-seconds=3.5,...] [--far-rtt=150,300] [--far-mbit=100]
#                     [--program-mb=5]
#                                         the program's download over a shop's line between network namespaces
#                                         of its own (as root), the cases side by side (12 minutes or more); far:
#                                         over a fast line with a long round trip, by a stranger and by a counter
#                                         logged in (half a minute)
#   scripts/bench.sh door [server program] --download=far --kinds=... [--count=N] [--addresses=N|each]
#                     [--tries=10] [--far-rtt=150,300] [--far-mbit=100]
#                                         the far line's downloads beside a crowd of strangers on the server's own
#                                         loopback, and whether the download's send buffer at the server was raised
#   scripts/bench.sh door [server program] --together=K [--tries=10] [--kinds=... --count=N]
#                     [--bursts=N,...] [--addresses=N|each] [--file-limit=N]
#                                         K whole logins at once from one address beside a crowd of strangers or
#                                         beside bursts of silent connections
#   scripts/bench.sh door [server program] --shop=N [--seconds=10] [--kinds=... --count=N --addresses=N|each]
#                                         a shop's N counters behind one address logging in, asking and logging
#                                         out beside a crowd of strangers
#   scripts/bench.sh door [server program] --pieces[=pieces,pieces-bursts,whole-late,whole] [--tries=10]
#                     [--limits=1,8] [--kinds=... --count=N --addresses=N] [--file-limit=N]
#                                         a login in pieces on a slow line, late or whole, beside bursts of
#                                         strangers or beside a crowd of each kind given
#   scripts/bench.sh door [server program] --newcomer --kinds=... [--count=N] [--addresses=N] [--tries=10]
#                     [--newcomer-kb=N] [--seconds=10] [--together=K]
#                                         a newcomer's download of the program beside a crowd of strangers (K
#                                         newcomers at once from one address)
#   scripts/bench.sh door [server program] --states --kinds=... [--count=N] [--addresses=N] [--seconds=10]
#                                         the memory of the server's port in every TCP state beside a crowd of
#                                         strangers, and the program's open files, at the end and at the peak
#   scripts/bench.sh door [server program] --accept-rate[=connect-close,silent] [--before=PATH] [--seconds=10]
#                     [--threads=8] [--in-flight=256] [--hold=256] [--client-cpus=0-3] [--server-cpus=4-7]
#                     [--addresses=N|each] [--file-limit=N] [--realtime]
#                                         the connections a second that the program's accept loop takes beside a
#                                         bare loop's that only accepts and closes, clients and accepting side on
#                                         processors of their own, connecting and closing at once or holding
#                                         silent connections beside ADMIN's logins (as root: a network of its own;
#                                         about 2 minutes)
#   scripts/bench.sh door [server program] --table [--before=PATH] [--file-limit=512] [--count=N]
#                     [--cell-seconds=8] [--parallel=8] [--spreads=1,F,each] [--tries=10] [--kinds=...]
#                     [--columns=whole,halves,shop,newcomer,far,reader-4k,reader-8k,reader-16k,after-unread,
#                                after-paused,after-slow-line] [--far-every-row] [--confirm=4] [--confirm-neither]
#                     [--loopback[=kinds]] [--shop-mbit=50]
#                                         the door's table (as root): every honest client beside every crowd of
#                                         strangers from 1 address, F (as many as keep each under a fourth of the
#                                         clients that may wait; Q: a quarter of the crowd, 250 at most) and one an
#                                         address, on the program and the build before side by side, each in
#                                         network namespaces of its own joined by veth pairs of MTU 1500 with no
#                                         segmentation offload (--loopback: those crowds' rows again on the
#                                         loopback), each cell run again until its verdict is stable, and the
#                                         cells the build before held that the program lost; the programs under
#                                         512 open files unless given (0: no limit of its own) and crowds three
#                                         times the clients they let wait outside unless --count is given (about
#                                         an hour on a busy 8-core machine; --count=1100 --file-limit=0 for the
#                                         full-size rows)
#   scripts/bench.sh power-cut [rounds]   the engine's power-cut test at length (default 3000 rounds; the
#                                         test suite runs 60)
# A small count gives a quick run.
set -euo pipefail
cd "$(dirname "$0")/.."

build() {
  cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build-release --target "$1" -j "$(nproc)" >&2
}

# pgbench with 1, 4 and 16 clients against a cluster of its own on loopback, printed as rows of
# server_bench's table: transactions per second, median and 99th percentile. First -S (one SELECT by key
# a transaction), then the default TPC-B-like script (five statements a transaction, committed durably:
# the cluster keeps fsync and synchronous_commit on).
pgbench_rows() {
  local seconds=$1
  if ! ls /usr/lib/postgresql/*/bin/pgbench >/dev/null 2>&1; then
    echo "Installing PostgreSQL for the comparison..." >&2
    if ! { apt-get install -y postgresql >/dev/null 2>&1 || { apt-get update >/dev/null 2>&1 && apt-get install -y postgresql >/dev/null 2>&1; }; }; then
      echo "PostgreSQL could not be installed: no pgbench figures."
      return 0
    fi
  fi
  local bin
  bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
  local version
  version=$("$bin/postgres" --version | awk '{print $3}')
  local as=()
  local dir
  dir=$(mktemp -d /tmp/pgbench-XXXXXX)
  if [ "$(id -u)" = 0 ]; then  # PostgreSQL does not run as root
    as=(runuser -u postgres --)
    chown postgres "$dir"
  fi
  local port
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  "${as[@]}" "$bin/initdb" -D "$dir/data" -A trust -U postgres >/dev/null
  "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
    -o "-p $port -k $dir -c listen_addresses=127.0.0.1" start >/dev/null
  # shellcheck disable=SC2064
  trap "${as[*]} $bin/pg_ctl -D $dir/data -m fast -w stop >/dev/null 2>&1; rm -rf $dir" EXIT
  "${as[@]}" "$bin/pgbench" -h 127.0.0.1 -p "$port" -U postgres -i -s 10 postgres >/dev/null 2>&1
  local script
  for script in select tpcb; do
    local options=(-S) title="pgbench -S (PostgreSQL $version)"
    if [ "$script" = tpcb ]; then
      options=() title="pgbench TPC-B (PostgreSQL $version)"
    fi
    for clients in 1 4 16; do
      local run="$dir/$script$clients"
      "${as[@]}" "$bin/pgbench" -h 127.0.0.1 -p "$port" -U postgres "${options[@]}" -c "$clients" -j "$clients" \
        -T "$seconds" -l --log-prefix="$run.latency" postgres >"$run.out" 2>&1
      # Each log line: client, transaction, latency in microseconds, ...
      cat "$run".latency.* | awk '{print $3}' | sort -n >"$run.sorted"
      local count median p99 tps
      count=$(wc -l <"$run.sorted")
      median=$(sed -n "$((count / 2 + 1))p" "$run.sorted")
      p99=$(sed -n "$((count * 99 / 100 + 1))p" "$run.sorted")
      tps=$(sed -n 's/^tps = \([0-9.]*\).*/\1/p' "$run.out" | head -1)
      awk -v title="$title" -v clients="$clients" -v tps="$tps" -v median="$median" \
        -v p99="$p99" 'BEGIN { printf "| %-40s | %7d | %10.0f | %7.3f ms | %7.3f ms |\n", title, clients, tps,
                                      median / 1000, p99 / 1000 }'
    done
  done
}

case "${1:-}" in
  power-cut)
    build engine_tests
    SUDORA_POWER_CUT_ROUNDS=${2:-3000} exec build-release/tests/engine_tests --gtest_filter='PowerCut.*'
    ;;
  reports)
    shift
    build report_bench
    exec build-release/bench/report_bench "$@"
    ;;
  orders)
    shift
    build order_bench
    exec build-release/bench/order_bench "$@"
    ;;
  budget)
    shift
    build budget_bench
    exec build-release/bench/budget_bench "$@"
    ;;
  buying)
    shift
    build buying_bench
    exec build-release/bench/buying_bench "$@"
    ;;
  lookups)
    shift
    build lookup_bench
    exec build-release/bench/lookup_bench "$@"
    ;;
  start)
    shift
    build start_bench
    exec build-release/bench/start_bench "${1:-/tmp/sudora-start-bench}" "${@:2}"
    ;;
  door)
    shift
    build door_bench
    program=build-release/SudoraServer
    if [ $# -gt 0 ] && [[ $1 != --* ]]; then
      program=$1
      shift
    else
      build SudoraServer
    fi
    exec build-release/bench/door_bench "$program" "$@"
    ;;
  server)
    shift
    build server_bench
    build-release/bench/server_bench "$@"
    pgbench_rows "${1:-5}"
    ;;
  *)
    build engine_bench
    exec build-release/bench/engine_bench "$@"
    ;;
esac
