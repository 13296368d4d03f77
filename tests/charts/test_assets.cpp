/*
 * Checks the app icon on disk and as a Qt resource, and the logo image. The icon test walks the
 * ICO directory, a 6-byte header then seven 16-byte entries, and decodes each embedded PNG. Each
 * PNG must match the theme icon of the same size. The logo test reads the PNG header fields
 * directly, then compares them with what loadLogo produces. A failed loadLogoFrom must leave the
 * logo null until loadLogo restores it.
 */
#include "charts/logo.h"
#include "support/readall.h"
#include "support/testmain.h"

#include <QFile>
#include <QImage>
#include <QtEndian>
#include <QtTest>

using namespace zelk;

using zelk::test::readAll;

namespace {

// ICO header fields are little-endian; at is a byte offset into the file.
quint16 u16(const QByteArray& b, int at) {
    return qFromLittleEndian<quint16>(b.constData() + at);
}
quint32 u32(const QByteArray& b, int at) {
    return qFromLittleEndian<quint32>(b.constData() + at);
}

} // namespace

class TestAssets : public QObject {
    Q_OBJECT
private slots:
    void iconLayout_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("committed file") << QStringLiteral(ZELK_ASSETS "/zelk-statistik.ico");
        QTest::newRow("resource") << QStringLiteral(":/zelk/zelk-statistik.ico");
    }
    void iconLayout() {
        QFETCH(QString, path);
        loadLogo(); // registers the resource
        const QByteArray ico = readAll(path);
        // 118 is the 6-byte header plus 7 entries of 16 bytes, where the first image must begin.
        QVERIFY(ico.size() > 118);
        // Reserved word 0, type 1 for an icon, then the count of 7 images.
        QCOMPARE(u16(ico, 0), quint16(0));
        QCOMPARE(u16(ico, 2), quint16(1));
        QCOMPARE(u16(ico, 4), quint16(7));
        const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
        quint32 expected = 118;
        for (int i = 0; i < 7; ++i) {
            // Entry i starts at 6 + 16i, so the 256 entry sits at 6 + 96 = 102.
            const int e = 6 + 16 * i;
            const int s = sizes[i];
            // A width or height byte of 0 stands for 256 in ICO.
            QCOMPARE(quint8(ico[e]), quint8(s == 256 ? 0 : s));
            QCOMPARE(quint8(ico[e + 1]), quint8(s == 256 ? 0 : s));
            QCOMPARE(quint8(ico[e + 2]), quint8(0));
            QCOMPARE(quint8(ico[e + 3]), quint8(0));
            // One colour plane, 32 bits per pixel.
            QCOMPARE(u16(ico, e + 4), quint16(1));
            QCOMPARE(u16(ico, e + 6), quint16(32));
            const quint32 size = u32(ico, e + 8), offset = u32(ico, e + 12);
            // Images are packed back to back, so each offset equals 118 plus the sizes before it.
            QCOMPARE(offset, expected);
            const QByteArray png = ico.mid(int(offset), int(size));
            QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
            const QImage img = QImage::fromData(png, "PNG");
            QCOMPARE(img.size(), QSize(s, s));
            QVERIFY(img.hasAlphaChannel());
            QCOMPARE(img.pixelColor(0, 0).alpha(), 0); // transparent corner
            // The same picture as the theme icon of that size.
            QCOMPARE(png, readAll(QStringLiteral(ZELK_ASSETS "/icons/%1.png").arg(s)));
            expected += size;
        }
        QCOMPARE(quint32(ico.size()), expected); // no gap, nothing after the last image
    }

    void logoFile() {
        const QByteArray png = readAll(QStringLiteral(ZELK_ASSETS "/logo.png"));
        QVERIFY(png.size() > 33);
        // PNG is big-endian; the 8-byte signature plus the IHDR length and type put the width at
        // byte 16.
        QCOMPARE(qFromBigEndian<quint32>(png.constData() + 16), quint32(300));
        QCOMPARE(qFromBigEndian<quint32>(png.constData() + 20), quint32(196));
        QCOMPARE(int(png[24]), 8); // bit depth
        QCOMPARE(int(png[25]), 2); // colour type: RGB without alpha
        loadLogo();
        QCOMPARE(logoImg().size(), QSize(300, 196));
        QCOMPARE(logoImg().pixelColor(2, 2), QColor(Qt::white));
    }

    void undecodableLogoStaysNull() {
        // Both an undecodable file and a missing one must leave the logo null.
        loadLogoFrom(QStringLiteral(ZELK_FIXTURES "/charts/kaputt.png"));
        QVERIFY(logoImg().isNull());
        loadLogoFrom(QStringLiteral(ZELK_FIXTURES "/charts/fehlt.png"));
        QVERIFY(logoImg().isNull());
        loadLogo();
        QVERIFY(!logoImg().isNull());
    }
};

ZELK_TEST_MAIN(TestAssets)
#include "test_assets.moc"
