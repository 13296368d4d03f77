#include "ui/dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStandardPaths>

namespace zelk {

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

namespace {

// Messages quote names, files and controller replies: shown as they are, never as markup.
void showBox(QMessageBox::Icon icon, const QString& title, const QString& text, QWidget* parent) {
    QMessageBox box(icon, title, QString(), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.exec();
}

} // namespace

void showFailureBox(const QString& text) {
    showBox(QMessageBox::NoIcon, QStringLiteral("Zelk-Statistik"), text, nullptr);
}

QtWindowDialogs::QtWindowDialogs(QWidget* parent) : m_parent(parent) {
    // Not the working directory: started by the launcher that is its temporary folder.
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    m_dir = !docs.isEmpty() && QFileInfo(docs).isDir() ? docs : QDir::homePath();
}

QString QtWindowDialogs::askSavePath(const QString& title, const QString& filter,
                                     const QString& proposedName) {
    QFileDialog d(m_parent, title, m_dir, qtFileFilter(filter));
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    d.setDefaultSuffix(QFileInfo(proposedName).suffix());
    d.selectFile(proposedName);
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
    QString path = d.selectedFiles().constFirst();
    m_dir = QFileInfo(path).absolutePath();
    return path;
}

QStringList QtWindowDialogs::askOpenPaths(const QString& title, const QString& filter) {
    QFileDialog d(m_parent, title, m_dir, qtFileFilter(filter));
    d.setAcceptMode(QFileDialog::AcceptOpen);
    d.setFileMode(QFileDialog::ExistingFiles);
    if (d.exec() != QDialog::Accepted) return {};
    QStringList paths = d.selectedFiles();
    if (!paths.isEmpty()) m_dir = QFileInfo(paths.constFirst()).absolutePath();
    return paths;
}

QString QtWindowDialogs::askFolder(const QString& description) {
    QString dir = QFileDialog::getExistingDirectory(m_parent, description, m_dir);
    if (!dir.isEmpty()) m_dir = dir;
    return dir;
}

void QtWindowDialogs::warn(const QString& text) {
    showBox(QMessageBox::Warning, QStringLiteral("Zelk-Statistik"), text, m_parent);
}

void QtWindowDialogs::plain(const QString& text) {
    showBox(QMessageBox::NoIcon, QString(), text, m_parent);
}

} // namespace zelk
