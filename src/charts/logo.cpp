#include "charts/logo.h"

#include <QFile>

// The resource lives in a static library: register it explicitly (outside any namespace).
static void initChartsResource() {
    Q_INIT_RESOURCE(charts);
}

namespace zelk {
namespace {

QImage& logo() {
    static QImage img;
    return img;
}

} // namespace

void loadLogoFrom(const QString& path) {
    logo() = QImage();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return;
    QImage img;
    if (img.loadFromData(f.readAll(), "PNG")) logo() = img;
}

void loadLogo() {
    initChartsResource();
    loadLogoFrom(QStringLiteral(":/zelk/logo.png"));
}

const QImage& logoImg() {
    return logo();
}

} // namespace zelk
