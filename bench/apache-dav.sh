# Sourced by the benchmark scripts: a throw-away Apache httpd on loopback serving WORK/htdocs with
# mod_dav_fs (and TLS on a second port when a certificate is given), stopped and removed on exit.
#   apache_dav_start WORK [CERT KEY]   sets PORT (and TLS_PORT with a certificate)

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

apache_dav_start() {
    APACHE_WORK=$1
    local cert=${2:-} key=${3:-}
    trap apache_dav_cleanup EXIT
    mkdir -p "$APACHE_WORK/htdocs" "$APACHE_WORK/run"
    PORT=$(free_port)
    local user_lines="" tls_lines="" m=/usr/lib/apache2/modules
    if [ "$(id -u)" = 0 ]; then
        user_lines=$'User www-data\nGroup www-data'
        chown -R www-data:www-data "$APACHE_WORK/htdocs" "$APACHE_WORK/run"
    fi
    if [ -n "$cert" ]; then
        TLS_PORT=$(free_port)
        tls_lines="Listen 127.0.0.1:$TLS_PORT
LoadModule ssl_module $m/mod_ssl.so
<VirtualHost 127.0.0.1:$TLS_PORT>
  SSLEngine on
  SSLCertificateFile $cert
  SSLCertificateKeyFile $key
</VirtualHost>"
    fi
    cat > "$APACHE_WORK/conf" <<CONF
ServerRoot "/etc/apache2"
ServerName localhost
PidFile $APACHE_WORK/httpd.pid
DefaultRuntimeDir $APACHE_WORK/run
Listen 127.0.0.1:$PORT
LoadModule mpm_event_module $m/mod_mpm_event.so
LoadModule authz_core_module $m/mod_authz_core.so
LoadModule dav_module $m/mod_dav.so
LoadModule dav_fs_module $m/mod_dav_fs.so
$user_lines
ErrorLog $APACHE_WORK/error.log
DocumentRoot $APACHE_WORK/htdocs
EnableSendfile On
DAVLockDB $APACHE_WORK/run/davlock
LimitRequestBody 0
<Directory $APACHE_WORK/htdocs>
  Dav On
  Require all granted
</Directory>
$tls_lines
CONF
    /usr/sbin/apache2 -f "$APACHE_WORK/conf" -k start
    for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$PORT/" && break; sleep 0.1; done
}

apache_dav_cleanup() {
    [ -f "$APACHE_WORK/conf" ] && /usr/sbin/apache2 -f "$APACHE_WORK/conf" -k stop 2>/dev/null || true
    sleep 0.5
    rm -rf "$APACHE_WORK"
}
