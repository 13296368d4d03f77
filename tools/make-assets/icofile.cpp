/*
 * Builds an ICO file in memory from already encoded PNG images. It writes a 6-byte header, then
 * one 16-byte directory entry per image giving that image's byte length and offset, then appends
 * the PNG data in the same order, so each stored offset points at its image.
 */
#include "icofile.h"

#include <QtEndian>

namespace {

void putU16(QByteArray& out, quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void putU32(QByteArray& out, quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

} // namespace

QByteArray makeIco(const QList<QByteArray>& pngs, const QList<int>& sizes) {
    QByteArray out;
    const quint16 n = quint16(pngs.size());
    putU16(out, 0); // reserved
    putU16(out, 1); // icon
    putU16(out, n);
    // Image data starts after the header and all entries; 7 images give 6 + 16 × 7 = 118, and each
    // following offset grows by the previous PNG's length.
    quint32 offset = 6 + 16u * n;
    for (qsizetype i = 0; i < pngs.size(); ++i) {
        // sizes needs at least as many entries as pngs, taken index by index.
        const int s = sizes[i];
        out.append(char(s >= 256 ? 0 : s)); // width, 0 stands for 256
        out.append(char(s >= 256 ? 0 : s)); // height
        out.append(char(0));                // colour count
        out.append(char(0));                // reserved
        putU16(out, 1);                     // planes
        putU16(out, 32);                    // bits per pixel
        putU32(out, quint32(pngs[i].size()));
        putU32(out, offset);
        offset += quint32(pngs[i].size());
    }
    for (const QByteArray& png : pngs)
        out.append(png);
    return out;
}
