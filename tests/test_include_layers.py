#!/usr/bin/env python3
"""The folder layering check: it finds folders that include each other in planted trees, names
the line behind every arrow of the cycle, lets layered trees pass, and passes on src/ itself."""

import contextlib
import importlib.util
import io
import tempfile
import unittest
from pathlib import Path

KOK = Path(__file__).resolve().parent.parent
_modul = importlib.util.spec_from_file_location(
    "include_layers", KOK / "scripts" / "include_layers.py")
include_layers = importlib.util.module_from_spec(_modul)
_modul.loader.exec_module(include_layers)


def agac_kur(kok, dosyalar):
    for yol, metin in dosyalar.items():
        p = kok / yol
        p.parent.mkdir(parents=True, exist_ok=True)
        p.write_text(metin, encoding="utf-8")


def calistir(kok):
    cikti, hata = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(cikti), contextlib.redirect_stderr(hata):
        kod = include_layers.main(["include_layers.py", str(kok)])
    return kod, cikti.getvalue() + hata.getvalue()


# Planted trees: the files and the cycles the check must report, in its order.
AGACLAR = {
    "two folders include each other": (
        {
            "mail/NoticeMail.cpp": '#include "mail/NoticeMail.h"\n#include "rules/MessagePlan.h"\n',
            "rules/Check.cpp": '#include <QString>\n\n#include "mail/NoticeMail.h"\n',
            "data/Db.h": "#pragma once\n",
        },
        [["mail", "rules", "mail"]],
    ),
    "a ring of three": (
        {
            "a/x.h": '#include "b/y.h"\n',
            "b/y.h": '#include "c/z.h"\n',
            "c/z.cpp": '#include "a/x.h"\n',
            "d/w.cpp": '#include "a/x.h"\n',
        },
        [["a", "b", "c", "a"]],
    ),
    "two separate cycles": (
        {
            "a/x.h": '#include "b/y.h"\n',
            "b/y.h": '#include "a/x.h"\n',
            "c/z.h": '#  include "d/w.h"\n',
            "d/w.cpp": '#include "c/z.h"\n',
        },
        [["a", "b", "a"], ["c", "d", "c"]],
    ),
    "layers that all run down": (
        {
            "app/main.cpp": '#include "rules/Scan.h"\n#include "data/Db.h"\n',
            "rules/Scan.h": '#include "mail/Notice.h"\n#include "rules/Other.h"\n',
            "mail/Notice.h": '#include "data/Db.h"\n',
            "data/Db.h": '#include "Local.h"\n#include <QtSql/QSqlDatabase>\n',
        },
        [],
    ),
    "names that are no folder of the tree": (
        {
            "a/x.cpp": '#include "b/y.h"\n#include "x.moc"\n',
            "b/y.h": '#include "QtCore/QString"\n// #include "a/x.h" in a comment line\n',
            "b/notes.txt": '#include "a/x.h"\n',
        },
        [],
    ),
}


class IncludeLayersTest(unittest.TestCase):
    def test_planted_trees(self):
        for ad, (dosyalar, beklenen) in AGACLAR.items():
            with self.subTest(ad), tempfile.TemporaryDirectory() as gecici:
                kok = Path(gecici)
                agac_kur(kok, dosyalar)
                self.assertEqual(include_layers.donguler(include_layers.oklari_oku(kok)),
                                 beklenen)
                kod, metin = calistir(kok)
                self.assertEqual(kod, 1 if beklenen else 0, metin)
                for dongu in beklenen:
                    self.assertIn(" -> ".join(dongu), metin)

    def test_every_arrow_of_a_cycle_names_its_line(self):
        dosyalar, _ = AGACLAR["two folders include each other"]
        with tempfile.TemporaryDirectory() as gecici:
            kok = Path(gecici)
            agac_kur(kok, dosyalar)
            kod, metin = calistir(kok)
        self.assertEqual(kod, 1)
        self.assertIn("mail -> rules: mail/NoticeMail.cpp:2", metin)
        self.assertIn("rules -> mail: rules/Check.cpp:3", metin)

    def test_no_folder_is_a_usage_error(self):
        with tempfile.TemporaryDirectory() as gecici:
            kod, metin = calistir(Path(gecici) / "yok")
        self.assertEqual(kod, 2)
        self.assertIn("Kullanım", metin)

    def test_the_program_sources_run_one_way(self):
        kod, metin = calistir(KOK / "src")
        self.assertEqual(kod, 0, metin)


if __name__ == "__main__":
    unittest.main()
