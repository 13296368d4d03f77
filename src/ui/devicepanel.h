#pragma once
#include "core/overview.h"

#include <QFont>
#include <QWidget>
#include <utility>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace zelk {

// The strip below the top bar: network choice, scan and stop, progress, the list of devices found.
class DevicePanel : public QWidget {
    Q_OBJECT
public:
    explicit DevicePanel(QWidget* parent = nullptr);

    QString network() const;
    void setNetwork(const QString& text);
    // Buttons and progress while a scan runs, and back.
    void setScanning(bool on);
    // A load can be stopped with the same button.
    void setLoading(bool on);
    void clearDevices();
    // After a scan that found nothing: what to try next, inside the empty list. Gone with the
    // next row or the next scan.
    void showNothingFound();
    bool nothingFoundShown() const;
    // A row per device, keyed by its address: a second report of the same address updates it.
    void addOrUpdateDevice(const QString& name, const QString& ip, const QString& web, const QString& sw);
    int deviceCount() const;
    // Web and firmware version of the listed device with this address; empty where unknown.
    std::pair<QString, QString> versionsOf(const QString& host) const;
    void setProgress(int done, int total);
    // After a scan: the only device found, else the one at currentHost, becomes the selection.
    void selectAfterScan(const QString& currentHost);

    // The devices found, as plant list entries; only the selected one with `selectedOnly`.
    PlantList foundDevices(bool selectedOnly) const;

    QPushButton* scanButton() const { return m_scanButton; }
    QPushButton* plantsButton() const { return m_plantsButton; }
    QPushButton* stopButton() const { return m_stopButton; }

    // Room for the strip and five rows of the device list.
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // The address of the row the user selected.
    void deviceSelected(const QString& ip);
    // A double click on a row, or Enter: its address, to be loaded.
    void deviceActivated(const QString& ip);
    // "Zur Anlagenliste hinzufügen" or "Alle gefundenen übernehmen" in the list's menu.
    void plantsOffered(const zelk::PlantList& entries);

private:
    // The strip above the list: network, search, stop, plants, progress and the hint.
    QWidget* buildStrip();
    void buildDeviceList();
    void buildEmptyHint();
    // The networks of this computer into the network box.
    void fillNetworks();
    void wireDeviceList();

    QComboBox* m_networkBox = nullptr;
    QPushButton* m_scanButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QPushButton* m_plantsButton = nullptr;
    QProgressBar* m_progress = nullptr;
    QTreeWidget* m_deviceList = nullptr;
    QLabel* m_emptyHint = nullptr;
    // Height of one device row, measured for this font.
    mutable int m_rowHeight = 0;
    mutable QFont m_rowFont;
};

} // namespace zelk
