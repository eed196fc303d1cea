# Sourced by the benchmark scripts beside apache-dav.sh: a throw-away nginx on loopback serving
# WORK/htdocs with its WebDAV module (PUT), and TLS on a second port when a certificate is given, stopped
# on exit. An upload body is kept in memory up to client_body_buffer_size and otherwise written to a temporary
# file in WORK, on the served files' file system, so that the finished upload is a rename and not a copy.
#   nginx_dav_start WORK [CERT KEY]   sets NGINX_PORT (and NGINX_TLS_PORT with a certificate)

nginx_dav_start() {
    NGINX_WORK=$1
    local cert=${2:-} key=${3:-} user_line="" tls_lines=""
    mkdir -p "$NGINX_WORK/htdocs" "$NGINX_WORK/nginx/body"
    NGINX_PORT=$(free_port)
    if [ "$(id -u)" = 0 ]; then
        user_line="user www-data www-data;"
        chown -R www-data:www-data "$NGINX_WORK/htdocs" "$NGINX_WORK/nginx"
    fi
    if [ -n "$cert" ]; then
        NGINX_TLS_PORT=$(free_port)
        tls_lines="listen 127.0.0.1:$NGINX_TLS_PORT ssl;
        ssl_certificate $cert;
        ssl_certificate_key $key;"
    fi
    cat > "$NGINX_WORK/nginx/conf" <<CONF
$user_line
worker_processes 1;
pid $NGINX_WORK/nginx/pid;
error_log $NGINX_WORK/nginx/error.log;
events { worker_connections 64; }
http {
    access_log off;
    sendfile on;
    client_max_body_size 0;
    client_body_buffer_size 16m;
    client_body_temp_path $NGINX_WORK/nginx/body;
    proxy_temp_path $NGINX_WORK/nginx/body;
    fastcgi_temp_path $NGINX_WORK/nginx/body;
    uwsgi_temp_path $NGINX_WORK/nginx/body;
    scgi_temp_path $NGINX_WORK/nginx/body;
    server {
        listen 127.0.0.1:$NGINX_PORT;
        $tls_lines
        server_name localhost;
        root $NGINX_WORK/htdocs;
        dav_methods PUT;
        create_full_put_path on;
    }
}
CONF
    /usr/sbin/nginx -q -p "$NGINX_WORK/nginx" -c "$NGINX_WORK/nginx/conf" -e "$NGINX_WORK/nginx/error.log"
    for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$NGINX_PORT/" && break; sleep 0.1; done
}

nginx_dav_stop() {
    [ -f "${NGINX_WORK:-}/nginx/pid" ] || return 0
    /usr/sbin/nginx -q -p "$NGINX_WORK/nginx" -c "$NGINX_WORK/nginx/conf" -e "$NGINX_WORK/nginx/error.log" \
        -s stop 2>/dev/null || true
    for _ in $(seq 50); do [ -f "$NGINX_WORK/nginx/pid" ] || break; sleep 0.1; done
}
