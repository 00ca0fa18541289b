#!/usr/bin/env bash
# Builds the Debian package from the build folder $1 and checks what it holds.
set -euo pipefail
build="$1"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" > "$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
deb="$(ls "$out"/*.deb)"
lista="$(dpkg-deb -c "$deb")"
falta=0
for f in ./usr/bin/kv4620 ./usr/bin/kv4620-sim "./usr/lib/systemd/system/kv4620-agenda@.service" \
         ./usr/share/kv4620/dados/KV4620Konfg.txt ./usr/share/kv4620/dados/KV4620makina.txt \
         ./usr/share/kv4620/dados/KV4620.sqlite ./usr/share/applications/kv4620.desktop \
         ./usr/share/icons/hicolor/scalable/apps/kv4620.svg; do
  if ! grep -qF " $f" <<<"$lista"; then echo "falta no pacote: $f"; falta=1; fi
done
dpkg-deb -f "$deb" Depends | grep -q adduser || { echo "Depends sem adduser"; falta=1; }
dpkg-deb -e "$deb" "$out/control"
grep -q "adduser --system" "$out/control/postinst" || { echo "postinst sem o usuario do servico"; falta=1; }
[ "$falta" = 0 ] && echo "pacote ok: $(basename "$deb")"
exit "$falta"
