#pragma once
// Finds Zelk-Controls on one IPv4 network: a probe of "/zelkid" to every host, at most 64 at a
// time, and a "/version" request to every controller that identifies itself.
#include <QJsonValue>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace zelk {

struct DeviceRecord {
    QString Name; // "name" of the probe reply as text (null: empty)
    QString Ip;   // probed address, as in the host list
    QString Web;  // "..." while the version request runs, then "webver" or "-"
    QString Sw;   // "..." while the version request runs, then "swver" or "-"
};
using DevicePtr = std::shared_ptr<DeviceRecord>;

// How long a probe may take before its address counts as silent.
constexpr int kScanProbeTimeoutMs = 1000;

// What the caller tells a running scan; read between passes, so a button may set it meanwhile.
struct ScanControl {
    bool cancel = false;   // no further probe starts
    bool quitting = false; // the program ends: stop at once, keeping what was found
    bool textMode = false; // pauses process only the network (no window to keep alive)
    // The window and the text mode keep the default; tests under an emulator, where every socket
    // costs far more, give the probes longer.
    int probeTimeoutMs = kScanProbeTimeoutMs;
};

// Probes every address of spec (see getHostList; an invalid text throws before anything is
// sent). onChange gets a record when it is found and again when its versions are known;
// onProgress gets (finished probes, addresses) once per pass. Resets control.cancel; once it is
// set no further probe starts. Ends early, keeping what was found, when control.quitting is set.
// The product always scans port 80; tests pass a free port.
QList<DevicePtr> scanNetwork(const QString& spec, ScanControl& control,
                             const std::function<void(const DevicePtr&)>& onChange = {},
                             const std::function<void(int done, int total)>& onProgress = {},
                             quint16 port = 80);

// A probe reply identifies a controller: a JSON object whose "zelkid" equals 1 (number one,
// the exact text "1", or true) and that has "name" (keys without regard to case).
bool isControllerReply(const QByteArray& body, QString* name = nullptr);

// "zelkid" compared with 1.
bool zelkidIsOne(const QJsonValue& v);

} // namespace zelk
