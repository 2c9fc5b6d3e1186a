# Sourced by the demo and the benchmarks: a local update server publishing one
# hazard database and one firmware release, and the device simulator, both in
# a work directory of their own and stopped by sandbox_stop.
# Needs: $bin (the built programs) and $work (an empty directory).

sandbox_sim_pid=""
sandbox_web_pid=""

sandbox_stop() {
  [ -n "$sandbox_sim_pid" ] && kill "$sandbox_sim_pid" 2>/dev/null && wait "$sandbox_sim_pid" 2>/dev/null
  [ -n "$sandbox_web_pid" ] && kill "$sandbox_web_pid" 2>/dev/null && wait "$sandbox_web_pid" 2>/dev/null
  sandbox_sim_pid=""
  sandbox_web_pid=""
}

# sandbox_publish DB_BYTES FW_BYTES: the release files and the index that lists them.
sandbox_publish() {
  mkdir -p "$work/www/releases/db" "$work/www/releases/fw"
  head -c "$1" /dev/urandom >"$work/www/releases/db/kyp-db-2026-12-01.kydb"
  head -c "$2" /dev/urandom >"$work/www/releases/fw/kyp-fw-3.2.0.bin"
  cat >"$work/www/releases/releases.json" <<'JSON'
{
  "firmware": [
    {"version": "3.2.0", "release": 32, "date": "2026-11-20", "file": "fw/kyp-fw-3.2.0.bin"}
  ],
  "database": [
    {"version": "db-2026-12-01", "release": 412, "date": "2026-12-01",
     "file": "db/kyp-db-2026-12-01.kydb"}
  ]
}
JSON
}

# sandbox_serve: nginx on a free port of 127.0.0.1; sets sandbox_url.
sandbox_serve() {
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  cat >"$work/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log warn;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $work/body;
  proxy_temp_path $work/proxy;
  fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi;
  scgi_temp_path $work/scgi;
  types { application/json json; }
  default_type application/octet-stream;
  server { listen 127.0.0.1:$port; root $work/www; }
}
CONF
  /usr/sbin/nginx -p "$work" -e "$work/error.log" -c "$work/nginx.conf" &
  sandbox_web_pid=$!
  for _ in $(seq 200); do [ -s "$work/nginx.pid" ] && break; sleep 0.05; done
  if [ ! -s "$work/nginx.pid" ]; then
    echo "nginx did not start:" >&2
    cat "$work/error.log" >&2
    return 1
  fi
  sandbox_url="http://127.0.0.1:$port"
}

# sandbox_device [kyp-sim options...]: the simulated device; sets sandbox_port.
sandbox_device() {
  "$bin/kyp-sim" -log "$work/sim.log" "$@" >"$work/sim.out" &
  sandbox_sim_pid=$!
  for _ in $(seq 200); do [ -s "$work/sim.out" ] && break; sleep 0.05; done
  if [ ! -s "$work/sim.out" ]; then
    echo "the device simulator did not start" >&2
    return 1
  fi
  sandbox_port=$(head -n 1 "$work/sim.out")
}

# sandbox_updater: a copy of the updater in a directory of its own, so that no
# bundles lie next to it; sets sandbox_updater_path.
sandbox_updater() {
  mkdir -p "$work/app" "$work/tmp"
  cp "$bin/kyp-update" "$work/app/kyp-update"
  sandbox_updater_path="$work/app/kyp-update"
}
