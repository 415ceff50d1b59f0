# Sourced by benchmark scripts and the demo's media server: a private nginx on a free loopback
# port serving $1/www. start_local_nginx WORK sets PORT and NGINX_PID and returns once nginx
# answers (1 when it does not); stop_local_nginx ends it (safe to call when it never started).
# Optional lines for the configuration: NGINX_TOP (before everything, e.g. load_module),
# NGINX_MAIN (further blocks beside http), NGINX_HTTP and NGINX_SERVER (inside those blocks).
start_local_nginx() {
  local work="$1"
  mkdir -p "$work/www" "$work/logs" "$work/tmp"
  chmod -R a+rX "$work"
  PORT="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
  local user_line=""
  [ "$(id -u)" -eq 0 ] && user_line="user root;"
  cat > "$work/nginx.conf" <<CONF
${NGINX_TOP:-}
$user_line
daemon off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/logs/error.log;
events { worker_connections 64; }
${NGINX_MAIN:-}
http {
  access_log off;
  client_body_temp_path $work/tmp/body;
  proxy_temp_path $work/tmp/proxy;
  fastcgi_temp_path $work/tmp/fastcgi;
  uwsgi_temp_path $work/tmp/uwsgi;
  scgi_temp_path $work/tmp/scgi;
  sendfile on;
  tcp_nopush on;
  ${NGINX_HTTP:-}
  server {
    listen 127.0.0.1:$PORT;
    root $work/www;
    ${NGINX_SERVER:-}
  }
}
CONF
  nginx -p "$work" -e "$work/logs/error.log" -c "$work/nginx.conf" &
  NGINX_PID=$!
  for _ in $(seq 50); do
    curl -s -o /dev/null "http://127.0.0.1:$PORT/" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "nginx did not answer; see $work/logs/error.log" >&2
  return 1
}

stop_local_nginx() {
  if [ -n "${NGINX_PID:-}" ]; then
    kill "$NGINX_PID" 2>/dev/null || true
    wait "$NGINX_PID" 2>/dev/null || true
  fi
}

# Sets WORK to a fresh folder that goes, with the nginx, when the script exits.
make_local_nginx_work() {
  WORK="$(mktemp -d)"
  trap 'stop_local_nginx; rm -rf "$WORK"' EXIT
}
