#include "hosting/http/idle_socket_buffers.h"

#include <QSslSocket>
#include <QTcpSocket>

namespace wendaro {

namespace {

// QIODevice keeps its buffers for as long as the device is open; only a change of the open
// mode that closes a direction frees that direction's buffer. setOpenMode() is for the
// device's own subclass; this reaches it from outside, for a socket of Qt's own making too.
struct OpenModeAccess : QIODevice {
    using QIODevice::setOpenMode;
};

void reopenChannels(QIODevice& device)
{
    void (QIODevice::*const setOpenMode)(QIODeviceBase::OpenMode) = &OpenModeAccess::setOpenMode;
    const QIODeviceBase::OpenMode mode = device.openMode();
    (device.*setOpenMode)(QIODeviceBase::NotOpen);
    (device.*setOpenMode)(mode);
}

// The TCP socket that carries the encrypted bytes, which the TLS socket makes as its child.
QTcpSocket* plainSocketOf(QSslSocket& socket)
{
    return socket.findChild<QTcpSocket*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

bool dropIdleSocketBuffers(QSslSocket& socket)
{
    QTcpSocket* plain = plainSocketOf(socket);
    if (!socket.isEncrypted() || !plain || socket.bytesAvailable() > 0 || socket.bytesToWrite() > 0
        || plain->bytesAvailable() > 0 || plain->bytesToWrite() > 0) {
        return false;
    }
    reopenChannels(socket);
    reopenChannels(*plain);
    return true;
}

} // namespace wendaro
