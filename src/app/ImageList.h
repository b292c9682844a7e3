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
enum Image { Stopped = 0, Running = 1, Window = 2, Settings = 3, Error = 4 };

QPixmap image(int index, int size = 16);
QIcon icon(int index);
}  // namespace ImageList1
