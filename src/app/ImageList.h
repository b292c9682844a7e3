#pragma once

#include <QIcon>
#include <QPixmap>

// The window's small pictures, drawn by the program itself:
//   0  tray, stopped: a device with a red dot
//   1  tray, running: the same device with a green arrow
//   2  menu "İşlem ekranı...": a window
//   3  menu "Ayarlar...": a gear wheel
//   4  tray, checks failing: the device with an amber warning sign
namespace ImageList1 {
enum Resim { Durdu = 0, Calisiyor = 1, Pencere = 2, Ayarlar = 3, Error = 4 };

QPixmap resim(int index, int boyut = 16);
QIcon ikon(int index);
}  // namespace ImageList1
