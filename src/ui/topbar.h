#pragma once
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zelk {

// The white strip at the top: address box, load button, controller name, file buttons, logo.
class TopBar : public QWidget {
    Q_OBJECT
public:
    explicit TopBar(QWidget* parent = nullptr);

    // Width of the name label for a top bar of the given client width.
    static int nameLabelWidth(int topWidth);

    QString host() const;
    void setHost(const QString& host);
    // Shows the name, cut to the label's width; the whole text stays in "fullText" and the tooltip.
    void setNameText(const QString& text);
    // Presses the load button when it and its containers are enabled and visible.
    void pressLoad();

    QLineEdit* hostEdit() const { return m_hostEdit; }
    QPushButton* loadButton() const { return m_loadButton; }
    QPushButton* pngButton() const { return m_pngButton; }
    QPushButton* csvButton() const { return m_csvButton; }
    QPushButton* saveAllButton() const { return m_saveAllButton; }
    QPushButton* openButton() const { return m_openButton; }
    QPushButton* copyButton() const { return m_copyButton; }
    QPushButton* reportButton() const { return m_reportButton; }
    QPushButton* printButton() const { return m_printButton; }
    // Stands for both where the window is too narrow for them: a menu of the two.
    QPushButton* reportMenuButton() const { return m_reportMenuButton; }
    // The report's buttons and menu entries are there only when something is loaded.
    void setReportEnabled(bool on);
    // "Archiv..." `btArchiv`: a menu of "Aus Archiv laden..." and "Archiv-Einstellungen...".
    QPushButton* archiveButton() const { return m_archiveButton; }
    QAction* archiveLoadAction() const { return m_archiveLoad; }
    QAction* archiveSettingsAction() const { return m_archiveSettings; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void setToolTips();
    // The file buttons from the left up to the logo, at their set widths where they fit, else
    // as narrow as their texts allow, with report and print folded into one menu at the last.
    void layoutButtons(int w);

    QLabel* m_hostLabel = nullptr;
    QLineEdit* m_hostEdit = nullptr;
    QPushButton* m_loadButton = nullptr;
    QLabel* m_nameLabel = nullptr;
    QPushButton* m_pngButton = nullptr;
    QPushButton* m_csvButton = nullptr;
    QPushButton* m_saveAllButton = nullptr;
    QPushButton* m_openButton = nullptr;
    QPushButton* m_copyButton = nullptr;
    QPushButton* m_reportButton = nullptr;
    QPushButton* m_printButton = nullptr;
    QPushButton* m_reportMenuButton = nullptr;
    QPushButton* m_archiveButton = nullptr;
    QAction* m_archiveLoad = nullptr;
    QAction* m_archiveSettings = nullptr;
    QLabel* m_logo = nullptr;
    QString m_fullName;
};

} // namespace zelk
