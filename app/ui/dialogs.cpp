/*
 * Adapts the program's dialog requests to Qt file dialogs and message boxes parented to m_parent.
 * Filters arrive as alternating label and pattern parts separated by '|' and are rewritten into
 * Qt's filter syntax before a dialog opens.
 */
#include "app/ui/dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>

namespace zelk {

// Example: "CSV (*.csv)|*.csv;*.txt|Alle|*.*" becomes "CSV (*.csv *.txt);;Alle (*)". A trailing
// label without patterns is dropped.
QString qtFileFilter(const QString& pairs) {
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts[i].trimmed();
        // The label names its patterns in parentheses; QFileDialog reads them from there,
        // separated by blanks.
        label.remove(QRegularExpression(QStringLiteral("\\s*\\([^)]*\\)\\s*$")));
        QStringList pats = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : pats) {
            p = p.trimmed();
            if (p == QLatin1String("*.*")) p = QStringLiteral("*");
        }
        out << label + QStringLiteral(" (") + pats.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

QString QtWindowDialogs::askSavePath(const QString& title, const QString& filter, const QString& proposedName) {
    QFileDialog d(m_parent, title, QString(), qtFileFilter(filter));
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    // The proposed name's suffix is appended when the user types a name without one.
    d.setDefaultSuffix(QFileInfo(proposedName).suffix());
    d.selectFile(proposedName);
    // Cancelling, or accepting with nothing selected, returns an empty string.
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
    return d.selectedFiles().constFirst();
}

QStringList QtWindowDialogs::askOpenPaths(const QString& title, const QString& filter) {
    QFileDialog d(m_parent, title, QString(), qtFileFilter(filter));
    d.setAcceptMode(QFileDialog::AcceptOpen);
    d.setFileMode(QFileDialog::ExistingFiles);
    // Cancelling returns an empty list.
    if (d.exec() != QDialog::Accepted) return {};
    return d.selectedFiles();
}

QString QtWindowDialogs::askFolder(const QString& description) {
    return QFileDialog::getExistingDirectory(m_parent, description);
}

void QtWindowDialogs::warn(const QString& text) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Zelk-Statistik"), text, QMessageBox::Ok, m_parent);
    box.exec();
}

void QtWindowDialogs::plain(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, m_parent);
    box.exec();
}

} // namespace zelk
