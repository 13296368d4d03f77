#pragma once
// Windows icon file made of PNG images (one directory entry per image, data in directory order).
#include <QByteArray>
#include <QList>

// images: PNG files in the order they go into the icon; sizes: their width (= height) in pixels.
QByteArray makeIco(const QList<QByteArray>& pngs, const QList<int>& sizes);
