#pragma once
// The logo image, decoded once from the application's resources.
#include <QImage>
#include <QString>

namespace zelk {

// Reads :/zelk/logo.png; a failure leaves logoImg() null, without any message.
void loadLogo();
// Same from another file (tests); a failure leaves logoImg() null.
void loadLogoFrom(const QString& path);
const QImage& logoImg();

// Where the tab image carries the logo.
inline constexpr int kLogoX = 1164, kLogoY = 14, kLogoW = 80, kLogoH = 52;

} // namespace zelk
