/*
 * Builds the controller client with its timeout and a proxy-free network manager; abortAll does
 * nothing.
 */
#include "app/data/client.h"

namespace zelk {

ControllerClient::ControllerClient(int timeoutMs, QObject* parent) : QObject(parent), m_timeoutMs(timeoutMs) {
    m_nam.setProxy(QNetworkProxy::NoProxy);
}
ControllerClient::~ControllerClient() = default;
void ControllerClient::abortAll() {}

} // namespace zelk
