#!/usr/bin/env python3
"""Checks that the folders of a source tree form layers: when a file in folder A includes
"B/...", folder B (and whatever B includes, on down) must never include "A/..." back. A cycle
between folders means neither can be built, read or replaced without the other.

Usage: include_layers.py SRC_DIR
Exit code 0 when the arrows all run one way, 1 when some folders include each other (the
cycle is printed with a line that makes each arrow), 2 when SRC_DIR is no folder.
"""

import re
import sys
from pathlib import Path

KAYNAK_UZANTILARI = {".h", ".hpp", ".cpp", ".cc"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]*"')


def oklari_oku(kok):
    """The arrows between the top folders under kok: {(from, to): "file:line"}, one example
    line per arrow, the first in path order."""
    klasorler = {p.name for p in kok.iterdir() if p.is_dir()}
    oklar = {}
    for dosya in sorted(kok.rglob("*")):
        if dosya.suffix not in KAYNAK_UZANTILARI or not dosya.is_file():
            continue
        kaynak = dosya.relative_to(kok).parts[0]
        if kaynak not in klasorler:
            continue
        metin = dosya.read_text(encoding="utf-8", errors="replace")
        for no, satir in enumerate(metin.splitlines(), start=1):
            m = INCLUDE.match(satir)
            if not m:
                continue
            hedef = m.group(1)
            if hedef == kaynak or hedef not in klasorler:
                continue
            oklar.setdefault((kaynak, hedef), f"{dosya.relative_to(kok)}:{no}")
    return oklar


def donguler(oklar):
    """One cycle, as a list of folders that starts and ends with the same one, for every group
    of folders that reach each other (Tarjan's strongly connected components)."""
    komsular = {}
    for a, b in oklar:
        komsular.setdefault(a, []).append(b)
        komsular.setdefault(b, [])
    for liste in komsular.values():
        liste.sort()

    sira, en_dusuk, yigin, yiginda = {}, {}, [], set()
    gruplar = []

    def gez(d):
        sira[d] = en_dusuk[d] = len(sira)
        yigin.append(d)
        yiginda.add(d)
        for k in komsular[d]:
            if k not in sira:
                gez(k)
                en_dusuk[d] = min(en_dusuk[d], en_dusuk[k])
            elif k in yiginda:
                en_dusuk[d] = min(en_dusuk[d], sira[k])
        if en_dusuk[d] == sira[d]:
            grup = set()
            while True:
                u = yigin.pop()
                yiginda.discard(u)
                grup.add(u)
                if u == d:
                    break
            if len(grup) > 1:
                gruplar.append(grup)

    for d in sorted(komsular):
        if d not in sira:
            gez(d)

    sonuc = []
    for grup in gruplar:
        # A shortest way back to the group's first folder, inside the group.
        bas = min(grup)
        onceki = {bas: None}
        kuyruk = [bas]
        bitis = None
        while kuyruk and bitis is None:
            d = kuyruk.pop(0)
            for k in komsular[d]:
                if k not in grup:
                    continue
                if k == bas:
                    bitis = d
                    break
                if k not in onceki:
                    onceki[k] = d
                    kuyruk.append(k)
        yol = [bas]
        d = bitis
        while d is not None and d != bas:
            yol.insert(1, d)
            d = onceki[d]
        sonuc.append(yol + [bas])
    return sorted(sonuc)


def main(argv):
    if len(argv) != 2 or not Path(argv[1]).is_dir():
        print("Kullanım: include_layers.py KAYNAK_KLASÖRÜ", file=sys.stderr)
        return 2
    kok = Path(argv[1])
    oklar = oklari_oku(kok)
    bulunan = donguler(oklar)
    if not bulunan:
        print(f"{kok}: klasörler arasındaki {len(oklar)} include oku tek yönlü.")
        return 0
    for dongu in bulunan:
        print("HATA: klasörler birbirini içeriyor: " + " -> ".join(dongu), file=sys.stderr)
        for a, b in zip(dongu, dongu[1:]):
            print(f"  {a} -> {b}: {oklar[(a, b)]}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
