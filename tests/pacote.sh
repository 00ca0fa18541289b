#!/usr/bin/env bash
# Builds the Debian package from the build folder $1 and checks it as an
# administrator would meet it: what it holds, lintian, the maintainer scripts
# on a throwaway root (install, again, remove, purge), the desktop entry's
# start and the service unit (systemd-analyze, when there).
set -euo pipefail
build="$1"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
falha=0
erro() { echo "ERRO: $*"; falha=1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" > "$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
deb="$(ls "$out"/kv4620_*.deb)"
ddeb="$(ls "$out"/kv4620-dbgsym_*.ddeb)"

# --- What it holds.
lista="$(dpkg-deb -c "$deb")"
for f in ./usr/bin/kv4620 ./usr/bin/kv4620-sim "./usr/lib/systemd/system/kv4620-agenda@.service" \
         ./usr/lib/tmpfiles.d/kv4620.conf ./usr/lib/modules-load.d/kv4620.conf ./usr/libexec/kv4620/janela \
         ./usr/share/kv4620/dados/KV4620Konfg.txt ./usr/share/kv4620/dados/KV4620makina.txt \
         ./usr/share/kv4620/dados/KV4620.sqlite ./usr/share/kv4620/Tada.wav ./usr/share/applications/kv4620.desktop \
         ./usr/share/icons/hicolor/scalable/apps/kv4620.svg ./usr/share/doc/kv4620/copyright \
         ./usr/share/doc/kv4620/changelog.gz ./usr/share/man/man1/kv4620.1.gz; do
  grep -qF " $f" <<<"$lista" || erro "falta no pacote: $f"
done
versao="$(dpkg-deb -f "$deb" Version)"
dpkg-deb -f "$deb" Depends | grep -q 'libqt6core6' || erro "Depends sem as bibliotecas (shlibdeps)"
dpkg-deb -x "$deb" "$out/raiz"
topo="$(zcat "$out/raiz/usr/share/doc/kv4620/changelog.gz" | head -1)"
[[ "$topo" == "kv4620 ($versao) "* ]] || erro "changelog ($topo) nao e da versao $versao"
# The programs are stripped; their symbols are in the -dbgsym package, by build id.
simbolos="$(dpkg-deb -c "$ddeb")"
for p in kv4620 kv4620-sim; do
  file "$out/raiz/usr/bin/$p" | grep -q ', stripped' || erro "/usr/bin/$p nao foi despido"
  id="$(file "$out/raiz/usr/bin/$p" | sed -n 's/.*BuildID\[sha1\]=\([0-9a-f]*\).*/\1/p')"
  grep -qF "/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" <<<"$simbolos" ||
    erro "simbolos de $p (build id '$id') fora de kv4620-dbgsym"
done

# --- lintian: no error and no warning (deliberate ones would be in the overrides).
if command -v lintian >/dev/null; then
  lintian "$deb" "$ddeb" > "$out/lintian.log" 2>&1 || true
  if grep -E '^(E|W): ' "$out/lintian.log"; then erro "lintian"; fi
else
  erro "lintian nao instalado (scripts/setup)"
fi

# --- Maintainer scripts on a throwaway root (DPKG_ROOT): a machine with the
# service of one bus enabled and its plant data under /srv.
r="$out/maquina"
mkdir -p "$r/etc/systemd/system/multi-user.target.wants" "$r/run" "$r/srv/kv4620/salao1/dados"
printf 'root:x:0:0:root:/root:/bin/bash\n' > "$r/etc/passwd"
printf 'root:x:0:\ndialout:x:20:\n' > "$r/etc/group"
printf 'root:*:19000:0:99999:7:::\n' > "$r/etc/shadow"
printf 'root:*::\ndialout:*::\n' > "$r/etc/gshadow"
for f in passwd group shadow gshadow; do cp "$r/etc/$f" "$r/etc/$f-"; cp "$r/etc/$f" "$out/$f.antes"; done
echo dados > "$r/srv/kv4620/salao1/dados/KV4620.sqlite"
retrato() { (cd "$r" && find . | sort); }
retrato > "$out/antes"
dpkg-deb -x "$deb" "$r"
ln -s /usr/lib/systemd/system/kv4620-agenda@.service \
  "$r/etc/systemd/system/multi-user.target.wants/kv4620-agenda@srv-kv4620-salao1.service"
dpkg-deb -e "$deb" "$out/control"
script() { DPKG_ROOT="$r" sh "$out/control/$1" "${@:2}" || erro "$1 ${*:2} saiu com $?"; }

script postinst configure ""
linha="$(grep '^kv4620:' "$r/etc/passwd" || true)"
[[ "$linha" == kv4620:x:*:*:*:/nonexistent:/usr/sbin/nologin ]] || erro "usuario do servico: '$linha'"
grep -q '^dialout:x:20:kv4620$' "$r/etc/group" || erro "kv4620 fora do grupo dialout: $(grep ^dialout "$r/etc/group")"
grep -q '^kv4620:' "$r/etc/group" || erro "sem o grupo kv4620"
travas="$(stat -c '%a %g' "$r/run/kv4620" 2>&1 || true)"
[ "$travas" = "2775 20" ] || erro "pasta das travas: $travas"
cp "$r/etc/passwd" "$out/passwd.1"; cp "$r/etc/group" "$out/group.1"
# Again (an upgrade, or dpkg --configure after a failure): nothing changes.
script postinst configure "$versao"
cmp -s "$r/etc/passwd" "$out/passwd.1" && cmp -s "$r/etc/group" "$out/group.1" ||
  erro "postinst de novo mudou os usuarios"

# Removal: services disabled; dpkg takes the package's files; purge the rest.
script prerm upgrade "$versao"
[ -L "$r/etc/systemd/system/multi-user.target.wants/kv4620-agenda@srv-kv4620-salao1.service" ] ||
  erro "prerm upgrade desabilitou o servico"
script prerm remove
[ -L "$r/etc/systemd/system/multi-user.target.wants/kv4620-agenda@srv-kv4620-salao1.service" ] &&
  erro "prerm remove deixou o servico habilitado"
(cd "$r" && dpkg-deb -c "$deb" | awk '{print $6}' | sort -r | while read -r f; do
   if [ -d "$f" ] && [ ! -L "$f" ]; then rmdir "$f" 2>/dev/null || true; else rm -f "$f"; fi
 done)
script postrm remove
grep -q '^kv4620:' "$r/etc/passwd" || erro "remove (sem purge) tirou o usuario"
ln -s /usr/lib/systemd/system/kv4620-agenda@.service \
  "$r/etc/systemd/system/multi-user.target.wants/kv4620-agenda@srv-kv4620-salao2.service"
script postrm purge
script postrm purge
retrato > "$out/depois"
diff "$out/antes" "$out/depois" || erro "o purge deixou algo diferente (acima)"
for f in passwd group shadow gshadow; do
  cmp -s "$r/etc/$f" "$out/$f.antes" || { diff "$out/$f.antes" "$r/etc/$f"; erro "purge: /etc/$f"; }
done
[ "$(cat "$r/srv/kv4620/salao1/dados/KV4620.sqlite")" = dados ] || erro "purge mexeu nos dados da fabrica"

# --- The desktop entry starts the window in the user's own working folder,
# made from the installed defaults once and never overwritten (a stand-in for
# the program shows the folder and arguments it was started with).
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$out/raiz/usr/share/applications/kv4620.desktop" || erro "desktop-file-validate"
fi
exec_="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$out/raiz/usr/share/applications/kv4620.desktop")"
[ -x "$out/raiz$exec_" ] || erro "Exec= do atalho ($exec_) nao esta no pacote"
printf '#!/bin/sh\necho "$PWD|$*"\n' > "$out/raiz/usr/bin/kv4620"
casa="$out/casa"
mkdir -p "$casa"
saida="$(env -u XDG_DATA_HOME HOME="$casa" "$out/raiz$exec_" --simulador 2)"
p="$casa/.local/share/kv4620"
[ "$saida" = "$p|--simulador 2" ] || erro "atalho: '$saida'"
diff -r "$out/raiz/usr/share/kv4620/dados" "$p/dados" >/dev/null || erro "atalho: dados diferentes dos padroes"
[ -f "$p/Tada.wav" ] || erro "atalho: sem Tada.wav"
ls -a "$p" | grep -q '^\.dados\.' && erro "atalho: copia temporaria deixada"
echo PSerial=3 > "$p/dados/KV4620Konfg.txt"
env -u XDG_DATA_HOME HOME="$casa" "$out/raiz$exec_" > /dev/null
[ "$(cat "$p/dados/KV4620Konfg.txt")" = PSerial=3 ] || erro "atalho: sobrescreveu a pasta do usuario"
saida="$(HOME="$casa" XDG_DATA_HOME="$casa/xdg" "$out/raiz$exec_")"
[ "$saida" = "$casa/xdg/kv4620|" ] && [ -d "$casa/xdg/kv4620/dados" ] || erro "atalho com XDG_DATA_HOME: '$saida'"

# --- The service unit: systemd's own checks, on a root holding the package
# and systemd's targets. The lock folder the unit names is the one tmpfiles.d makes.
unit="$out/raiz/usr/lib/systemd/system/kv4620-agenda@.service"
pasta="$(awk '$1 == "d" {print $2}' "$out/raiz/usr/lib/tmpfiles.d/kv4620.conf")"
grep -q "^Environment=KV4620_TRAVAS=$pasta$" "$unit" || erro "o servico nao usa a pasta das travas $pasta"
grep -q "^ReadWritePaths=.* -$pasta$" "$unit" || erro "o servico nao escreve em $pasta"
if command -v systemd-analyze >/dev/null && [ -f /usr/lib/systemd/system/sysinit.target ]; then
  cp /usr/lib/systemd/system/*.target "$out/raiz/usr/lib/systemd/system/"
  printf '#!/bin/sh\n' > "$out/raiz/usr/bin/kv4620"
  instancia="kv4620-agenda@$(systemd-escape --path /srv/kv4620/salao1).service"
  # Its Documentation= page is looked for by man (the package's), where man is there.
  man=--man=yes
  command -v man >/dev/null || man=--man=no
  if ! v="$(MANPATH="$out/raiz/usr/share/man" systemd-analyze verify $man --root="$out/raiz" "$instancia" 2>&1)" ||
     [ -n "$v" ]; then
    echo "$v"; erro "systemd-analyze verify"
  fi
  # The figure moves with systemd's version: printed, and held under a loose bound.
  cp "$unit" "$out/$instancia"
  exp="$(systemd-analyze security --offline=yes "$out/$instancia" 2>&1 |
         sed -n 's/.*Overall exposure level for .*: \([0-9.]*\).*/\1/p')"
  echo "systemd-analyze security: exposicao $exp"
  awk -v e="$exp" 'BEGIN { exit !(e != "" && e <= 3.0) }' || erro "exposicao do servico '$exp' acima de 3.0"
else
  echo "systemd-analyze ausente: unidade nao verificada"
fi

[ "$falha" = 0 ] && echo "pacote ok: $(basename "$deb")"
exit "$falha"
