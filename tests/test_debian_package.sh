#!/usr/bin/env bash
# The Debian package as an administrator meets it: built with cpack and checked by lintian,
# then installed into a fresh minimal Debian 12 root, used as the README says (the demo as a
# plain user, one check as the service user on the /etc set-up), upgraded over a unit the
# administrator disabled, removed and purged with a database left under /var/lib/zorirederer.
#
#   test_debian_package.sh BUILD_DIR
#
# The minimal root and the packages it downloads are kept under BUILD_DIR/package-test (or
# $ZR_PKGTEST_CACHE), so only the first run needs the Debian archive; the archive is the one
# this machine's apt uses ($ZR_DEBIAN_MIRROR overrides it). Exit 77 (skipped, with the reason)
# when not run as root or when the archive cannot be reached for that first run.
set -euo pipefail

readonly SKIP=77
readonly SUITE=bookworm
build=$(cd "${1:?build folder}" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
cache=${ZR_PKGTEST_CACHE:-$build/package-test}

fail() {
  echo "BAŞARISIZ: $*" >&2
  exit 1
}
skip() {
  echo "ATLANDI: $*"
  exit $SKIP
}
step() { echo "== [${SECONDS}s] $*"; }

[ "$(id -u)" -eq 0 ] || skip "kök kullanıcı gerekir (chroot, dpkg)"
for tool in cpack debootstrap lintian dpkg-deb unshare chroot sqlite3 python3; do
  command -v "$tool" >/dev/null || fail "$tool bulunamadı (scripts/setup.sh kurar)"
done

mkdir -p "$cache/archives"
work=$cache/run
root=$work/root

# A root that is left mounted into would take the host's /proc with it: every command in the
# root runs in a mount namespace of its own, whose /proc goes when the command ends.
in_root() {
  unshare --mount --propagation private -- /bin/sh -c \
    'mount -t proc proc "$0/proc" && exec chroot "$0" "$@"' "$root" \
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}
# The root is thrown away after the test: dpkg need not wait for every file to reach the disk.
apt_in_root() { in_root apt-get -y -q -o Dpkg::Options::=--force-unsafe-io -o Dpkg::Use-Pty=0 "$@"; }
dpkg_in_root() { in_root dpkg --force-unsafe-io "$@"; }
owner_mode() { in_root stat -c '%U:%G %a' "$1"; }
expect_owner_mode() {
  local got
  got=$(owner_mode "$1")
  [ "$got" = "$2" ] || fail "$1: $got, beklenen $2"
}
sha() { sha256sum "$root$1" | cut -d' ' -f1; }

rm -rf --one-file-system "$work"
mkdir -p "$work"

# --- The package ----------------------------------------------------------------------------
step "paket yapılıyor (cpack)"
(cd "$build" && cpack -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack paketi yapamadı"; }
deb=$(ls "$work"/deb/zorirederer_*_amd64.deb)
version=$(dpkg-deb -f "$deb" Version)
# The same package one Debian revision later, for the upgrade.
(cd "$build" && cpack -G DEB -D CPACK_DEBIAN_PACKAGE_RELEASE=99 -B "$work/deb-next" \
  >"$work/cpack-next.log" 2>&1) || { cat "$work/cpack-next.log"; fail "cpack (yükseltme paketi)"; }
deb_next=$(ls "$work"/deb-next/zorirederer_*_amd64.deb)

step "lintian"
if ! lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1; then
  cat "$work/lintian.log"
  fail "lintian hata ya da uyarı buldu (yukarıda)"
fi

changelog_top=$(dpkg-deb --fsys-tarfile "$deb" |
  tar -xO ./usr/share/doc/zorirederer/changelog.Debian.gz | zcat | head -n 1)
[[ "$changelog_top" == "zorirederer ($version) "* ]] ||
  fail "changelog.Debian.gz'nin en yeni kaydı paketin sürümü $version değil: $changelog_top"
dpkg-deb -c "$deb" | grep -q ' ./usr/share/man/man1/zorirederer.1.gz$' ||
  fail "kılavuz sayfası pakette yok"

# --- A fresh minimal Debian root ------------------------------------------------------------
# The archive of this machine's apt: the first entry for the suite's main component.
mirror=${ZR_DEBIAN_MIRROR:-$(python3 - "$SUITE" <<'PY'
import glob, re, sys
suite = sys.argv[1]
for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
    for stanza in re.split(r"\n\s*\n", open(path, encoding="utf-8").read()):
        fields = {}
        for line in stanza.splitlines():
            m = re.match(r"^([A-Za-z-]+):\s*(.*)$", line)
            if m:
                fields[m.group(1).lower()] = m.group(2).split()
        if ("deb" in fields.get("types", []) and suite in fields.get("suites", [])
                and "main" in fields.get("components", []) and fields.get("uris")):
            print(fields["uris"][0])
            sys.exit(0)
for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
    try:
        lines = open(path, encoding="utf-8").read().splitlines()
    except OSError:
        continue
    for line in lines:
        words = re.sub(r"\[[^]]*\]", "", line.split("#", 1)[0]).split()
        if len(words) >= 4 and words[0] == "deb" and words[2] == suite and "main" in words[3:]:
            print(words[1])
            sys.exit(0)
PY
)}
[ -n "$mirror" ] || skip "apt kaynaklarında $SUITE main için bir Debian arşivi yok"

pristine=$cache/root-$SUITE-minbase
if [ ! -f "$pristine/.complete" ]; then
  step "debootstrap --variant=minbase $SUITE ($mirror), bir kez"
  python3 - "$mirror/dists/$SUITE/InRelease" <<'PY' || skip "Debian arşivine ulaşılamıyor: $mirror"
import sys, urllib.request
urllib.request.urlopen(sys.argv[1], timeout=20).read(1)
PY
  rm -rf --one-file-system "$pristine" "$pristine.new"
  debootstrap --variant=minbase "$SUITE" "$pristine.new" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
    { tail -n 20 "$cache/debootstrap.log"; fail "debootstrap kök dizini kuramadı"; }
  touch "$pristine.new/.complete"
  mv "$pristine.new" "$pristine"
fi
cp -a "$pristine" "$root"
rm -f "$root/.complete"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
cp -a "$cache"/archives/. "$root/var/cache/apt/archives/"

# --- Installation -----------------------------------------------------------------------------
step "apt install ./$(basename "$deb") (systemd çalışmıyor)"
cp "$deb" "$deb_next" "$root/tmp/"
install_package() {
  apt_in_root install --no-install-recommends "/tmp/$(basename "$deb")" >"$work/install.log" 2>&1
}
fetch_failed() { grep -qE '^(E: Failed to fetch|Err:)' "$work/install.log"; }
if ! install_package; then
  # The cached root's package lists may name versions the archive no longer has.
  fetch_failed && apt_in_root update >"$work/update.log" 2>&1 && install_package ||
    {
      cat "$work/install.log"
      fetch_failed && skip "bağımlılıklar Debian arşivinden indirilemedi ($mirror)"
      fail "paket kurulamadı"
    }
fi
cp -n "$root"/var/cache/apt/archives/*.deb "$cache/archives/" 2>/dev/null || true
# Configured completely, though its scripts could not reach systemd.
in_root dpkg-query -W -f='${Status}' zorirederer | grep -qx 'install ok installed' ||
  fail "paket kurulu görünmüyor"

in_root getent passwd zorirederer >/dev/null || fail "zorirederer kullanıcısı yok"
expect_owner_mode /etc/zorirederer "root:zorirederer 750"
expect_owner_mode /var/lib/zorirederer "zorirederer:zorirederer 750"
# Enabled on installation, as Debian enables services, though nothing could be started.
[ -L "$root/etc/systemd/system/multi-user.target.wants/zorirederer.service" ] ||
  fail "servis kurulumda etkinleştirilmedi"
help=$(in_root zorirederer --help) || fail "--help ekransız çalışmadı"
[[ "$help" == *--once* ]] || fail "--help seçenekleri göstermedi: $help"

# --- The demo as a plain user -----------------------------------------------------------------
step "zorirederer --demo, sıradan bir kullanıcı olarak"
in_root useradd --create-home --shell /bin/sh kullanici
in_root runuser -u kullanici -- env HOME=/home/kullanici zorirederer --demo /home/kullanici/demo \
  >"$work/demo.log" 2>&1 || { cat "$work/demo.log"; fail "--demo başarısız"; }
ls "$root"/home/kullanici/demo/outbox/*.eml >/dev/null 2>&1 ||
  { cat "$work/demo.log"; fail "--demo hiç posta yazmadı"; }

# --- One check as the service user on the README's /etc set-up ---------------------------------
step "zorirederer --once, servis kullanıcısı olarak /etc/zorirederer ayarlarıyla"
in_root install -D -m 600 -o zorirederer -g zorirederer \
  /usr/share/doc/zorirederer/zorirederer.ini.example /etc/zorirederer/zorirederer.ini
ini=$root/etc/zorirederer/zorirederer.ini
sed -i -e 's|^driver=.*|driver=sqlite|' -e 's|^; *path=.*|path=/var/lib/zorirederer/gumruk.sqlite|' \
  -e 's|^transport=.*|transport=pickup|' -e 's|^pickup_dir=.*|pickup_dir=/var/lib/zorirederer/giden|' \
  "$ini"
for want in driver=sqlite path=/var/lib/zorirederer/gumruk.sqlite transport=pickup \
  pickup_dir=/var/lib/zorirederer/giden work_dir=/var/lib/zorirederer; do
  grep -q "^$want" "$ini" || fail "örnek ayar dosyasında $want yazılamadı"
done
expect_owner_mode /etc/zorirederer/zorirederer.ini "zorirederer:zorirederer 600"
# The administrator brings the database (here the demo's) and the key file that opens the
# passwords stored in it, as every workstation sharing a database does.
in_root install -m 600 -o zorirederer -g zorirederer /home/kullanici/demo/demo.sqlite \
  /var/lib/zorirederer/gumruk.sqlite
if [ -f "$root/home/kullanici/demo/zorirederer.key" ]; then
  in_root install -m 600 -o zorirederer -g zorirederer /home/kullanici/demo/zorirederer.key \
    /etc/zorirederer/zorirederer.key
fi
in_root install -d -m 750 -o zorirederer -g zorirederer /var/lib/zorirederer/giden
db=$root/var/lib/zorirederer/gumruk.sqlite
sqlite3 "$db" "INSERT INTO EPOSTAQUE (KIMEGIDECEK, KONUTURU, MESAJTIPI, KONU, MESAJ, EKLEMEZAMANI)
  VALUES ('muhasebe@ornek-gumruk.com.tr', 1, 1, 'Paket denemesi kuyruk postası', 'Merhaba',
          '2026-01-05 10:00:00')" || fail "kuyruğa satır eklenemedi"
in_root runuser -u zorirederer -- zorirederer --once --config /etc/zorirederer/zorirederer.ini \
  >"$work/once.log" 2>&1 || { cat "$work/once.log"; fail "--once servis kullanıcısıyla başarısız"; }
grep -l '^To: .*muhasebe@ornek-gumruk.com.tr' "$root"/var/lib/zorirederer/giden/*.eml >/dev/null 2>&1 ||
  { cat "$work/once.log"; fail "kuyruktaki posta gönderilmedi"; }
[ "$(sqlite3 "$db" 'SELECT COUNT(*) FROM EPOSTAQUE')" = 0 ] || fail "kuyruk boşalmadı"
# Left behind by a check that was killed: attachment copies of a queued mail.
in_root install -d -o zorirederer -g zorirederer /var/lib/zorirederer/epostatemp/7 \
  /var/lib/zorirederer/tempmail
echo fatura >"$root/var/lib/zorirederer/epostatemp/7/fatura.pdf"
db_sha=$(sha /var/lib/zorirederer/gumruk.sqlite)
ini_sha=$(sha /etc/zorirederer/zorirederer.ini)

# --- Upgrade over a unit the administrator disabled -------------------------------------------
step "yükseltme: $(basename "$deb_next")"
rm "$root/etc/systemd/system/multi-user.target.wants/zorirederer.service" # systemctl disable
dpkg_in_root -i "/tmp/$(basename "$deb_next")" >"$work/upgrade.log" 2>&1 ||
  { cat "$work/upgrade.log"; fail "yükseltme başarısız"; }
[ ! -e "$root/etc/systemd/system/multi-user.target.wants/zorirederer.service" ] ||
  fail "yükseltme, yöneticinin kapattığı servisi yeniden etkinleştirdi"
[ "$(sha /etc/zorirederer/zorirederer.ini)" = "$ini_sha" ] || fail "yükseltme ayar dosyasını değiştirdi"
[ "$(sha /var/lib/zorirederer/gumruk.sqlite)" = "$db_sha" ] || fail "yükseltme veritabanını değiştirdi"
expect_owner_mode /etc/zorirederer "root:zorirederer 750"
ln -s /lib/systemd/system/zorirederer.service \
  "$root/etc/systemd/system/multi-user.target.wants/zorirederer.service" # systemctl enable

# --- Remove, then purge ---------------------------------------------------------------------------
step "apt remove"
apt_in_root remove zorirederer >"$work/remove.log" 2>&1 ||
  { cat "$work/remove.log"; fail "apt remove başarısız"; }
[ ! -e "$root/usr/bin/zorirederer" ] || fail "program kaldırılmadı"
[ -f "$ini" ] || fail "apt remove ayar dosyasını sildi"
[ "$(sha /var/lib/zorirederer/gumruk.sqlite)" = "$db_sha" ] || fail "apt remove veritabanını değiştirdi"

step "apt purge"
apt_in_root purge zorirederer >"$work/purge.log" 2>&1 ||
  { cat "$work/purge.log"; fail "apt purge başarısız"; }
cat "$work/purge.log"
[ "$(sha /var/lib/zorirederer/gumruk.sqlite)" = "$db_sha" ] || fail "apt purge veritabanını sildi"
grep -q '/var/lib/zorirederer.*gumruk.sqlite' "$work/purge.log" ||
  fail "apt purge, /var/lib/zorirederer'ın neden kaldığını söylemedi"
for gone in /var/lib/zorirederer/tempmail /var/lib/zorirederer/epostatemp /etc/zorirederer \
  /etc/systemd/system/multi-user.target.wants/zorirederer.service \
  /etc/systemd/system/zorirederer.service \
  /var/lib/systemd/deb-systemd-helper-enabled/zorirederer.service.dsh-also; do
  [ ! -e "$root$gone" ] && [ ! -L "$root$gone" ] || fail "apt purge sonrası hâlâ var: $gone"
done
[ -z "$(in_root dpkg-statoverride --list /etc/zorirederer)" ] || fail "statoverride kaldı"
if in_root dpkg-query -W -f='${Status}' zorirederer 2>/dev/null | grep -q installed; then
  fail "paket kaydı purge sonrası kaldı"
fi

# --- Purge with nothing of the administrator's left --------------------------------------------
step "yalnızca programın kendi dosyaları varken purge"
rm -f "$root"/var/lib/zorirederer/gumruk.sqlite*
rm -rf --one-file-system "$root/var/lib/zorirederer/giden"
[ -z "$(ls -A "$root/var/lib/zorirederer")" ] || fail "beklenmeyen dosyalar: $(ls -A "$root/var/lib/zorirederer")"
dpkg_in_root -i "/tmp/$(basename "$deb")" >"$work/install2.log" 2>&1 ||
  { cat "$work/install2.log"; fail "yeniden kurulum başarısız"; }
in_root install -D -m 600 -o zorirederer -g zorirederer \
  /usr/share/doc/zorirederer/zorirederer.ini.example /etc/zorirederer/zorirederer.ini
in_root install -d -o zorirederer -g zorirederer /var/lib/zorirederer/tempmail/1
echo x >"$root/var/lib/zorirederer/tempmail/1/bildirim.html"
dpkg_in_root --purge zorirederer >"$work/purge2.log" 2>&1 ||
  { cat "$work/purge2.log"; fail "dpkg --purge başarısız"; }
for gone in /var/lib/zorirederer /etc/zorirederer; do
  [ ! -e "$root$gone" ] || fail "purge sonrası hâlâ var: $gone ($(ls -A "$root$gone"))"
done
grep -q 'silinmedi' "$work/purge2.log" && fail "boş klasörler için 'silinmedi' dendi"

rm -rf --one-file-system "$work"
echo "paket testi tamam: $version"
